// A run of the sound physics for the tests: a solver mesh (states set, sides
// numbered) with its side kinds (by number; walls unless given, an inlet
// with a fixed state), its solver, the TetGen dual mesh coupled to it, and
// the sound physics' tables; steps of the whole scheme or of the viscous
// step alone, and the cells' states and totals.
#ifndef TESTS_COUPLE_SOUNDRUN_H
#define TESTS_COUPLE_SOUNDRUN_H

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "coupletest.h"
#include "viscsound.h"

struct tSoundRun {
  tMesh *mesh = nullptr;
  tBoundSide *sides = nullptr;
  tSolver *solver = nullptr;
  tDualMesh *dual = nullptr;
  tViscousSound *sound = nullptr;
  std::string dir;
  std::vector<tXyz> centre;
  std::vector<double> volume;

  // Takes the mesh over.
  tSoundRun(tMesh *m, const std::vector<uint8_t> &kinds, tSolver_Integrator integrator,
            double mu, double lam)
      : mesh(m) {
    sides = Sides_Create(mesh);
    for (size_t k = 0; k < kinds.size(); k++) {
      int32_t s = (int32_t)k + 1;
      if (kinds[k] == SIDE_INLET) Sides_SetInlet(sides, s, 1.1, 0.4, 0.05, -0.1, 1.2, 0, 1.4);
      if (kinds[k] == SIDE_OUTLET) Sides_SetOutlet(sides, s, 1, 0, 0, 0, 1, 0, 1.4);
      if (kinds[k] == SIDE_SYMMETRY) Sides_SetSymmetry(sides, s);
    }
    Capture([&] { solver = Solver_Create(mesh, sides, 0.85, integrator); });
    if (!solver) return;
    Solver_UseFaceSumScale(solver);
    dir = Test_TempDir("soundrun");
    dual = CoupledDual(solver, dir, "case");
    if (dual) sound = ViscousSound_Create(dual, solver, mu, lam);
    for (uint32_t k = 0; k < solver->nElems; k++) {
      centre.push_back(CentroidOf(solver->elems[k].elem));
      volume.push_back(1 / solver->elems[k].invVol);
    }
  }
  ~tSoundRun() {
    ViscousSound_Free(sound);
    DualMesh_Free(dual);
    Mesh_Free(mesh);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  tSoundRun(const tSoundRun &) = delete;
  tSoundRun &operator=(const tSoundRun &) = delete;
  bool ready() const { return sound != nullptr; }
  // One step of the whole scheme: the viscous limit, the inviscid step, the
  // viscous step.
  void step() {
    Capture([&] {
      solver->dtLimit = ViscousSound_TimeLimit(sound);
      Solver_Step(solver);
      DualMesh_FromSolver(dual, solver);
      ViscousSound_Step(sound, solver->dt);
      DualMesh_ToSolver(dual, solver);
    });
  }
  // The viscous step alone, of size dt.
  void viscousStep(double dt) {
    Capture([&] {
      DualMesh_FromSolver(dual, solver);
      ViscousSound_Step(sound, dt);
      DualMesh_ToSolver(dual, solver);
    });
  }
  std::vector<std::array<double, 5>> states() const {
    std::vector<std::array<double, 5>> out;
    for (uint32_t k = 0; k < solver->nElems; k++) {
      const double *s = solver->elems[k].state;
      out.push_back({s[0], s[1], s[2], s[3], s[4]});
    }
    return out;
  }
  // Volume integrals of momentum and energy over the cells.
  std::array<double, 4> totals() const {
    std::array<double, 4> t{0, 0, 0, 0};
    for (uint32_t k = 0; k < solver->nElems; k++)
      for (int a = 0; a < 4; a++) t[a] += solver->elems[k].state[a + 1] * volume[k];
    return t;
  }
};

#endif
