// The gas laws of the sound physics' viscous step: the dynamic viscosity a
// constant (rmi) or Sutherland's law, the conductivity over c_v a constant
// (heat.cond) or the viscosity's over a Prandtl number. A plain scalar
// record: it travels to every process of a run as it is, and its zeros are
// today's constants.
//
// Temperatures are T = p / rho of the gas, in the case's units (in SI units
// R T, R the gas constant: 287.05 J/(kg K) for air, so 300 K is 86,115
// m^2/s^2). Sutherland's law mu(T) = muRef (T / tRef)^(3/2) (tRef + S) / (T
// + S) rises with T for every T > 0; the defaults are air's constants in SI
// units (1.716e-5 Pa s at 273.15 K, S = 110.4 K, times R). The Prandtl
// number Pr = mu c_p / k gives heat.cond = k / c_v = kappa mu / Pr.
#ifndef MESHCORE_GASLAW_H
#define MESHCORE_GASLAW_H

#include <cmath>
#include <cstdint>

enum { GAS_CONSTANT = 0, GAS_SUTHERLAND = 1 };

#define GAS_AIR_R 287.05                     // J/(kg K)
#define GAS_AIR_MU_REF 1.716e-5              // Pa s at 273.15 K
#define GAS_AIR_T_REF (GAS_AIR_R * 273.15)   // p / rho at 273.15 K
#define GAS_AIR_S (GAS_AIR_R * 110.4)        // Sutherland's 110.4 K as p / rho

struct tGasLaw {
  uint8_t viscosity;  // GAS_CONSTANT (rmi) or GAS_SUTHERLAND
  double muRef;       // Sutherland's viscosity at tRef
  double tRef;        // its reference temperature (p / rho)
  double sutherland;  // its constant S (p / rho)
  double prandtl;     // above 0: heat.cond = kappa mu / Pr; else heat.cond as given
};

// Sutherland's law as c T^(3/2) / (T + S): c for law (tRef > 0).
inline double GasLaw_SutherlandScale(const tGasLaw *law) {
  return law->muRef * (law->tRef + law->sutherland) / (law->tRef * sqrt(law->tRef));
}
// mu at temperature T from that scale and S; 0 for a T not above 0.
inline double GasLaw_Sutherland(double scale, double S, double T) {
  return T > 0.0 ? scale * T * sqrt(T) / (T + S) : 0.0;
}

#endif
