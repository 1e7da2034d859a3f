// Exact solution of the one-dimensional Riemann problem of an ideal gas
// (any kappa), written plainly as the reference for the solver's face flux
// and for shock-tube runs: Newton iteration on the pressure function for the
// star state, then sampling of the self-similar solution at any x/t.
// Independent of the library: it shares no code or constants with it.
#ifndef EXACTRIEMANN_H
#define EXACTRIEMANN_H

// A primitive one-dimensional state: density, velocity, pressure.
struct tRiemannState {
  double rho, u, p;
};

struct tRiemannSolution {
  tRiemannState left, right;
  double kappa;
  double pStar, uStar;              // star region (0, 0 when vacuum)
  double rhoStarLeft, rhoStarRight;  // densities either side of the contact
  int iterations;                   // Newton steps taken
  bool vacuum;                      // the states pull a vacuum apart between them
};

// Star state of the problem; left and right need positive density and
// pressure, kappa above 1.
tRiemannSolution ExactRiemann_Solve(tRiemannState left, tRiemannState right, double kappa);
// The solution at x/t = s (x measured from the initial discontinuity).
tRiemannState ExactRiemann_Sample(const tRiemannSolution &solution, double s);

#endif
