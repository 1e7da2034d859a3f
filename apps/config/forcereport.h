// The force figures of a run, as flowrun's force history and vtkdump's
// force lines give them: the sums of forces.h over the sides a case names,
// and their coefficients against the free stream,
//   CD = F . d / (q A), CL = F . l / (q A), CY = F . (d x l) / (q A),
//   CM = M / (q A L),  q = rho |v|^2 / 2,
// d the free stream's direction, l the lift direction (made normal to d),
// A and L the reference area and length, M about the reference point.
#ifndef CONFIG_FORCEREPORT_H
#define CONFIG_FORCEREPORT_H

#include <cstdint>
#include <cstdio>

#include "forces.h"

// What a case says of its forces; plain values but the side flags.
struct tForceSpec {
  uint8_t *wanted;        // per side 0 .. maxWanted: 1 when summed
  int32_t maxWanted;
  double mu;              // the viscosity of the wall shear
  tGasLaw gas;            // the gas law (Sutherland's: mu at the wall's temperature)
  double rho, velocity[3];  // the free stream
  double area, length, point[3], lift[3];  // lift: a unit vector normal to the flow
};

struct tForceFigures {
  tForceSum sum;
  double cd, cl, cy, cm[3];
};

// The figures of the sums.
void ForceReport_Figures(const tForceSpec *spec, const tForceSum *sum, tForceFigures *out);
// The force history's first line (CSV column names) and one row.
void ForceReport_Header(FILE *file);
void ForceReport_Row(FILE *file, int32_t step, double time, const tForceFigures *f);
// The figures as console lines ("Forces on sides ...: pressure ..., viscous
// ..., moment ...", "Coefficients: CD ...").
void ForceReport_Print(const tForceSpec *spec, const tForceFigures *f);

#endif
