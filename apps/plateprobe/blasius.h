// Blasius's laminar boundary layer on a flat plate: u / U = f'(eta) with
// eta = y sqrt(U / (nu x)), where f''' + f f'' / 2 = 0, f(0) = f'(0) = 0,
// f'(inf) = 1 (f''(0) = 0.332057: skin friction 0.664 / sqrt(Re_x)).
//
// The table holds f' from eta 0 to BLASIUS_END in steps of 1/BLASIUS_PER
// (fourth-order Runge-Kutta from the wall with f''(0) found by shooting,
// to 1e-9); beyond, f' is 1.
#ifndef PLATEPROBE_BLASIUS_H
#define PLATEPROBE_BLASIUS_H

enum { BLASIUS_END = 12, BLASIUS_PER = 200 };

struct tBlasius {
  double wallShear;  // f''(0)
  double slope[BLASIUS_END * BLASIUS_PER + 1];  // f' at eta = k / BLASIUS_PER
};

// Solves the equation into *b.
void Blasius_Solve(tBlasius *b);
// f'(eta), linear between the table's points; 0 below 0, 1 beyond the end.
double Blasius_Velocity(const tBlasius *b, double eta);
// Skin friction tau_w / (rho U^2 / 2) at Re_x: 2 f''(0) / sqrt(Re_x).
double Blasius_Friction(const tBlasius *b, double reX);

#endif
