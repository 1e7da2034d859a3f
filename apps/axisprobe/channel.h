// The channel lattice that axisprobe samples: x from -3 to 3 with n points,
// y and z from 0 to 0.1 with m points, sampled in the one cell layer centred
// at z = 0.05. Cell (i, j) spans lattice points i..i+1 along x and j..j+1
// along y; its corner 4a + 2b + c lies at (X(i + a), Y(j + b), Z(c)). Every
// coordinate is computed here only, so that the index and any plain walk
// compare exactly the same doubles.
#ifndef AXISPROBE_CHANNEL_H
#define AXISPROBE_CHANNEL_H

#include <cmath>
#include <cstdint>

struct tChannel {
  int32_t n;   // lattice points along x (2 or more)
  int32_t m;   // lattice points along y and z (2 or more)
  double dx;   // 6 / (n - 1)
  double dy;   // 0.1 / (m - 1), also the layer thickness in z
};

static const double CHANNEL_TOLERANCE = 1e-7;  // per coordinate

inline tChannel Channel_Make(int32_t n, int32_t m) {
  return tChannel{n, m, 6.0 / (n - 1), 0.1 / (m - 1)};
}
// x of lattice plane k, y of lattice plane k, z of layer face c (0 or 1).
inline double Channel_X(const tChannel *ch, int64_t k) { return -3.0 + (double)k * ch->dx; }
inline double Channel_Y(const tChannel *ch, int64_t k) { return (double)k * ch->dy; }
inline double Channel_Z(const tChannel *ch, int c) {
  return 0.05 - ch->dy / 2 + c * ch->dy;
}
// Centre of cell (i, j).
inline double Channel_CentreX(const tChannel *ch, int64_t i) {
  return -3.0 + ch->dx / 2 + (double)i * ch->dx;
}
inline double Channel_CentreY(const tChannel *ch, int64_t j) {
  return ch->dy * 0.5 + (double)j * ch->dy;
}
// The match of a tetrahedron corner to a cell corner, per coordinate.
inline bool Channel_Near(double a, double b) { return std::fabs(a - b) < CHANNEL_TOLERANCE; }

#endif
