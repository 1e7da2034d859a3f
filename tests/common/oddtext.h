// Variants of a valid mesh text for the readers' differential tests: the
// layouts the token reader allows (CR LF, comments in every place, doubled
// blanks, tabs, a leading '+'), spellings of numbers that its conversions
// take but the block reader leaves to it (hex, inf/nan, overflow,
// underflow, subnormals, long digit strings, trailing letters), a zero
// byte, and files cut short at many places (mid-token included, with and
// without padding that passes the size checks).
#ifndef TESTS_ODDTEXT_H
#define TESTS_ODDTEXT_H

#include <string>
#include <vector>

struct tOddText {
  std::string name;
  std::string text;
};

// The valid text itself first, then its variants.
std::vector<tOddText> Test_OddTexts(const std::string &valid);

#endif
