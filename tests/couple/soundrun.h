// A run of the sound physics for the tests: a solver mesh (states set, sides
// numbered) with its side kinds (by number; walls unless given, an inlet
// with a fixed state), its solver, the TetGen dual mesh coupled to it, and
// the sound physics attached as flowrun attaches it (physics.h), its step
// record's tables at hand for white-box checks; steps of the whole scheme
// (the library's coupled step, as flowrun marches it) or of the viscous
// step alone, and the cells' states and totals.
#ifndef TESTS_COUPLE_SOUNDRUN_H
#define TESTS_COUPLE_SOUNDRUN_H

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "coupledstep.h"
#include "coupletest.h"
#include "physics.h"
#include "soundtables.h"
#include "viscstepops.h"

// The dual mesh by the .poly route (facetout, tetgen -pYQ, tetimport,
// dualtrim: the boundary triangles kept as facets, no near-flat elements
// between coplanar centroids), read and coupled to the solver, quietly;
// none when a program or the reading fails.
static inline tDualMesh *FacetCoupledDual(tSolver *solver, const std::string &dir) {
  std::string grid = dir + "/facet.grid";
  FILE *g = fopen(grid.c_str(), "wb");
  if (!g) return nullptr;
  int written = 0;
  Capture([&] { written = Mesh_Write(solver->mesh, g, nullptr); });
  fclose(g);
  auto run = [&](const std::string &program, const std::vector<std::string> &args) {
    return Test_Run(program, args, dir, "\n", 300).status;
  };
  if (!written || run(Test_Program("facetout"), {"facet.grid", "facet.poly", "-n"}) != 1 ||
      run("/usr/bin/tetgen", {"-pYQ", "facet.poly"}) != 0 ||
      run(Test_Program("tetimport"), {"facet.1.node", "facet.1.ele", "facet.raw.dmsh", "-n"}) != 1 ||
      run(Test_Program("dualtrim"), {"facet.grid", "facet.raw.dmsh", "facet.dmsh", "x", "-n"}) != 1)
    return nullptr;
  return ReadCoupledDual(solver, dir + "/facet.dmsh");
}

// Which route makes a run's dual mesh.
enum { SOUNDRUN_SEEDS = 0, SOUNDRUN_FACETS = 1 };

// A lattice of nx x ny x nz cubes on [0, x1] x [0, y1] x [0, z1] (sides 1
// to 3 by axis) with its state from init (rho, v1, v2, v3, p at a
// centroid).
typedef std::function<void(const tXyz &, double *)> tSoundInit;
static inline tMesh *SoundBox(int nx, int ny, int nz, double x1, double y1, double z1,
                              const tSoundInit &init) {
  tLatticeBox box = {nx + 1, ny + 1, nz + 1, 0.0, x1, 0.0, y1, 0.0, z1, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  Mesh_SetInitialState(mesh, 1, 0, 0, 0, 1, 1.4);
  for (tVolElem *e = mesh->firstVol; e; e = e->next) {
    double w[5];
    init(CentroidOf(e), w);
    e->rho = w[0], e->v1 = w[1], e->v2 = w[2], e->v3 = w[3], e->p = w[4];
  }
  return mesh;
}

struct tSoundRun {
  tMesh *mesh = nullptr;
  tBoundSide *sides = nullptr;
  tSolver *solver = nullptr;
  tDualMesh *dual = nullptr;
  tViscStep *visc = nullptr;
  tViscousSound *sound = nullptr;  // visc's tables
  std::string dir;
  std::vector<tXyz> centre;
  std::vector<double> volume;

  // Takes the mesh over. define, when given, sets the side table after the
  // kinds (the walls with given values, far fields); law is the gas law.
  tSoundRun(tMesh *m, const std::vector<uint8_t> &kinds, tSolver_Integrator integrator,
            double mu, double lam, const std::function<void(tBoundSide *)> &define = {},
            const tGasLaw &law = tGasLaw{}, int route = SOUNDRUN_SEEDS)
      : mesh(m) {
    sides = Sides_Create(mesh);
    for (size_t k = 0; k < kinds.size(); k++) {
      int32_t s = (int32_t)k + 1;
      if (kinds[k] == SIDE_INLET) Sides_SetInlet(sides, s, 1.1, 0.4, 0.05, -0.1, 1.2, 0, 1.4);
      if (kinds[k] == SIDE_OUTLET) Sides_SetOutlet(sides, s, 1, 0, 0, 0, 1, 0, 1.4);
      if (kinds[k] == SIDE_SYMMETRY) Sides_SetSymmetry(sides, s);
    }
    if (define) define(sides);
    Capture([&] { solver = Solver_Create(mesh, sides, 0.85, integrator); });
    if (!solver) return;
    dir = Test_TempDir("soundrun");
    dual = route == SOUNDRUN_FACETS ? FacetCoupledDual(solver, dir) : CoupledDual(solver, dir, "case");
    if (!dual) return;
    tPhysicsChoice choice = {PHYSICS_SOUND, 1, mu, lam, Scheme_Defaults(), PHYSICS_EXPLICIT, law};
    const char *failed;
    visc = Physics_Attach(solver, dual, &choice, PHYSICS_STEPS, nullptr, nullptr, &failed);
    if (visc) sound = (tViscousSound *)visc->tables;
    for (uint32_t k = 0; k < solver->nElems; k++) {
      centre.push_back(CentroidOf(solver->elems[k].elem));
      volume.push_back(1 / solver->elems[k].invVol);
    }
  }
  ~tSoundRun() {
    ViscStep_Free(visc);
    DualMesh_Free(dual);
    Mesh_Free(mesh);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  tSoundRun(const tSoundRun &) = delete;
  tSoundRun &operator=(const tSoundRun &) = delete;
  bool ready() const { return sound != nullptr; }
  // The step's tables made anew with rmi and heat.cond (the points' muExtra
  // as they are now).
  void remake(double mu, double lam) {
    ViscStep_Free(visc);
    visc = ViscStep_Sound(dual, solver, mu, lam, nullptr, 1, nullptr);
    sound = visc ? (tViscousSound *)visc->tables : nullptr;
  }
  // The same with the implicit step (soundimplicit.h).
  void remakeImplicit(double mu, double lam, const tGasLaw *law = nullptr) {
    ViscStep_Free(visc);
    visc = ViscStep_SoundImplicit(dual, solver, mu, lam, law, nullptr);
    sound = visc ? (tViscousSound *)visc->tables : nullptr;
  }
  // n steps of the whole scheme on threads threads: the viscous limit, the
  // inviscid step, the viscous step.
  void steps(int n, int threads = 1) {
    tCoupledStep c;
    Capture([&] {
      CoupledStep_Start(&c, solver, visc, threads, 0, nullptr);
      for (int i = 0; i < n; i++) CoupledStep_Run(&c);
      CoupledStep_Finish(&c);
    });
  }
  void step() { steps(1); }
  // The viscous step alone, of size dt.
  void viscousStep(double dt) {
    Capture([&] {
      ViscStep_ToDual(visc);
      ViscStep_Step(visc, dt);
      ViscStep_ToSolver(visc);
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
