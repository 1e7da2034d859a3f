// The oracle comparisons of couple_oracle_test.cpp in the extended build,
// whose dual points carry the exporters' extra fields.
#include "couple_oracle_test.cpp"
