// The configuration module on its own: the word tables (each word gives its
// integrator step or side kind, and the valid-word lists of the messages
// follow the tables), the optional-entry rule, side entries and their
// definition in the side table, and the path entries. The programs' message
// sequences are tested by running flowrun and the exporters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "config.h"
#include "lattice.h"
#include "memory.h"
#include "runprog.h"
#include "sides.h"
#include "token.h"

namespace {

// The text as a read stream, as the token reader sees a file.
struct tText {
  std::string text;
  FILE *file;
  explicit tText(const std::string &t) : text(t) {
    file = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
  }
  ~tText() { fclose(file); }
};

template <class F>
std::string Console(F f) {
  return Test_CaptureStdout([](void *p) { (*static_cast<F *>(p))(); }, &f);
}

TEST(ConfigIntegrator, EachWordGivesItsNameAndStep) {
  struct {
    const char *word;
    uint8_t integrator;
    const char *name;
    tSolver_Integrator step;
  } const rows[] = {{"euler", CONFIG_EULER, "Euler", Solver_StepEuler},
                    {"ec", CONFIG_EC, "Euler-Cauchy", Solver_StepEulerCauchy},
                    {"rk4", CONFIG_RK4, "Runge-Kutta 4", Solver_StepRK4}};
  for (const auto &row : rows) {
    tText in(row.word);
    uint8_t got = 99;
    std::string out = Console([&] { EXPECT_EQ(Config_ReadIntegrator(in.file, &got), CONFIG_OK); });
    EXPECT_EQ(out, "") << row.word;
    EXPECT_EQ(got, row.integrator) << row.word;
    EXPECT_STREQ(Config_IntegratorName(got), row.name);
    EXPECT_EQ(Config_IntegratorStep(got), row.step) << row.word;
  }
}

TEST(ConfigIntegrator, AnUnknownWordListsTheValidOnes) {
  for (const char *word : {"Euler", "rk", "euler2", ""}) {
    tText in(word);
    uint8_t got = 99;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_ReadIntegrator(in.file, &got); });
    EXPECT_EQ(code, CONFIG_INVALID) << word;
    EXPECT_EQ(got, 99) << word;
    EXPECT_EQ(out, std::string("Error: Unknown integrate formula '") + word +
                       "'\nValid formulae are 'euler', 'ec' and 'rk4'\n");
  }
}

TEST(ConfigOptional, DashIsMinusOneAndMinusOneCountsAsNotGiven) {
  struct {
    const char *token;
    double value;
    int dash, given;
  } const rows[] = {{"-", -1.0, 1, 0},  {"-1", -1.0, 0, 0}, {"0", 0.0, 0, 1},
                    {"2.5", 2.5, 0, 1}, {"abc", 0.0, 0, 1}, {"-0.999999", -0.999999, 0, 1}};
  for (const auto &row : rows) {
    tText in(row.token);
    int dash = 7;
    double v = Config_ReadOptional(in.file, &dash);
    EXPECT_EQ(v, row.value) << row.token;
    EXPECT_EQ(dash, row.dash) << row.token;
    EXPECT_EQ(Config_Given(v), row.given) << row.token;
  }
  std::string out = Console([] { EXPECT_EQ(Config_CheckStopping(-1.0, -1.0), CONFIG_INVALID); });
  EXPECT_EQ(out, "Error: No stopping criterion defined\n");
  EXPECT_EQ(Config_CheckStopping(-1.0, 0.0), CONFIG_OK);
  EXPECT_EQ(Config_CheckStopping(0.0, -1.0), CONFIG_OK);
}

TEST(ConfigSide, AnEntryIsReadCheckedAndPrinted) {
  tText in("3 outlet fixed 1.5 0.25 -2 0 0.75 4 inlet");
  tSideEntry e;
  std::string out = Console([&] { EXPECT_EQ(Config_ReadSide(in.file, &e), CONFIG_OK); });
  EXPECT_EQ(out, "Side 3: outlet fixed, rho 1.5, v 0.25,-2,0, p 0.75\n");
  EXPECT_EQ(e.side, 3);
  EXPECT_EQ(e.kind, SIDE_OUTLET);
  EXPECT_EQ(e.fixed, 1);
  EXPECT_EQ(e.rho, 1.5);
  EXPECT_EQ(e.v1, 0.25);
  EXPECT_EQ(e.v2, -2.0);
  EXPECT_EQ(e.v3, 0.0);
  EXPECT_EQ(e.p, 0.75);
  EXPECT_EQ(e.next, nullptr);
  EXPECT_EQ(Token_ReadInt(in.file), 4) << "the entry ends after its fifth value";
}

TEST(ConfigSide, TheKindIsCheckedBeforeTheModeIsRead) {
  struct {
    const char *text, *out;
  } const rows[] = {
      {"1 wall Fixed 1 0 0 0 1",
       "Error: Unknown bound type 'wall'\nValid types are 'inlet', 'outlet', 'symmetry', 'isothermal', 'moving', 'heatflux' and 'farfield'\n"},
      {"1 Inlet fixed 1 0 0 0 1",
       "Error: Unknown bound type 'Inlet'\nValid types are 'inlet', 'outlet', 'symmetry', 'isothermal', 'moving', 'heatflux' and 'farfield'\n"},
      {"1 Symmetry 2 inlet",
       "Error: Unknown bound type 'Symmetry'\nValid types are 'inlet', 'outlet', 'symmetry', 'isothermal', 'moving', 'heatflux' and 'farfield'\n"},
      {"1 inlet Fixed 1 0 0 0 1",
       "Error: Unknown inlet/outlet type 'Fixed'\nValid types are 'physical' and 'fixed'\n"},
      {"1 outlet", "Error: Unknown inlet/outlet type ''\nValid types are 'physical' and 'fixed'\n"},
  };
  for (const auto &row : rows) {
    tText in(row.text);
    tSideEntry e;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_ReadSide(in.file, &e); });
    EXPECT_EQ(code, CONFIG_INVALID) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
  }
}

TEST(ConfigSide, WordsNameOnlyTheConfigurableKinds) {
  EXPECT_STREQ(Config_SideWord(SIDE_INLET), "inlet");
  EXPECT_STREQ(Config_SideWord(SIDE_OUTLET), "outlet");
  EXPECT_STREQ(Config_SideWord(SIDE_SYMMETRY), "symmetry");
  EXPECT_EQ(Config_SideWord(SIDE_WALL), nullptr);
}

// A symmetry side is its number and its word: no mode and no state follow.
TEST(ConfigSide, ASymmetrySideHasNoModeAndNoState) {
  tText in("3 symmetry 4 inlet fixed 1 0 0 0 1");
  tSideEntry e;
  std::string out = Console([&] { EXPECT_EQ(Config_ReadSide(in.file, &e), CONFIG_OK); });
  EXPECT_EQ(out, "Side 3: symmetry\n");
  EXPECT_EQ(e.side, 3);
  EXPECT_EQ(e.kind, SIDE_SYMMETRY);
  EXPECT_EQ(e.fixed, 0);
  EXPECT_EQ(e.rho, 0.0);
  EXPECT_EQ(Token_ReadInt(in.file), 4) << "the next entry follows the word";
  tLatticeBox box = {2, 2, 2, 0, 1, 0, 1, 0, 1, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  tBoundSide *table = Sides_Create(mesh);
  Config_DefineSide(table, &e, 1.4);
  EXPECT_EQ(table[2].kind, SIDE_SYMMETRY);
  EXPECT_EQ(table[0].kind, SIDE_WALL);
  Memory_Free(table);
  Mesh_Free(mesh);
}

TEST(ConfigOptions, TheBlockAfterTheSidesSetsThePhysicsAndTheOrder) {
  struct {
    const char *text;
    uint8_t physics, order;
    const char *out;
  } const rows[] = {
      {"", CONFIG_LEGACY, 0, ""},
      {"physics sound", CONFIG_SOUND, 0, "Physics: sound\n"},
      {"physics legacy\n", CONFIG_LEGACY, 0, "Physics: legacy\n"},
      {"* the options\r\nphysics   sound  * stable\r\n", CONFIG_SOUND, 0, "Physics: sound\n"},
      {"physics sound\nphysics legacy", CONFIG_LEGACY, 0, "Physics: sound\nPhysics: legacy\n"},
      {"physics sound\norder 2\n", CONFIG_SOUND, 2, "Physics: sound\nOrder: 2\n"},
      {"order 2 physics sound", CONFIG_SOUND, 2, "Order: 2\nPhysics: sound\n"},
      {"order 2\norder 1\n", CONFIG_LEGACY, 1, "Order: 2\nOrder: 1\n"},
  };
  for (const auto &row : rows) {
    tText in(row.text);
    tRunOptions o;
    o.physics = 7, o.order = 7;
    std::string out = Console([&] { EXPECT_EQ(Config_ReadOptions(in.file, &o), CONFIG_OK); });
    EXPECT_EQ(o.physics, row.physics) << row.text;
    EXPECT_EQ(o.order, row.order) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
  }
  EXPECT_STREQ(Config_PhysicsName(CONFIG_SOUND), "sound");
  EXPECT_STREQ(Config_PhysicsName(CONFIG_LEGACY), "legacy");
}

TEST(ConfigOptions, UnknownKeysAndValuesListTheKnownOnes) {
  const char *const badKey = "\nValid options are 'physics', 'order', 'viscosity', 'sutherland_mu', 'sutherland_T', 'sutherland_S' and 'prandtl'\n";
  const char *const badValue = "\nValid values of 'physics' are 'legacy' and 'sound'\n";
  const char *const badOrder = "\nValid values of 'order' are '1' and '2'\n";
  struct {
    const char *text;
    std::string out;
  } const rows[] = {
      {"order 3", std::string("Error: Unknown order '3'") + badOrder},
      {"order 2.0", std::string("Error: Unknown order '2.0'") + badOrder},
      {"order", std::string("Error: Unknown order ''") + badOrder},
      {"Order 2", std::string("Error: Unknown option 'Order'") + badKey},
      {"Physics sound", std::string("Error: Unknown option 'Physics'") + badKey},
      {"physics\tsound", std::string("Error: Unknown option 'physics\tsound'") + badKey},
      {"physics fast", std::string("Error: Unknown physics 'fast'") + badValue},
      {"physics", std::string("Error: Unknown physics ''") + badValue},
      {"physics sound cfl 0.5", std::string("Physics: sound\nError: Unknown option 'cfl'") + badKey},
  };
  for (const auto &row : rows) {
    tText in(row.text);
    tRunOptions o;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_ReadOptions(in.file, &o); });
    EXPECT_EQ(code, CONFIG_INVALID) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
  }
}

TEST(ConfigOptions, OnlyTheSoundPhysicsHasAnOrderAndOrderTwoAMultiStageIntegrator) {
  const std::string legacy = "Error: The option 'order' belongs to the physics 'sound', not to "
                             "the physics 'legacy': write the line 'physics sound' after the "
                             "side entries\n";
  const std::string euler = "Error: The option 'order 2' needs the integrator 'ec' or 'rk4', not "
                            "'euler': one Euler step of linear face states is unstable where the "
                            "flow is smooth\n";
  struct {
    uint8_t physics, order, integrator;
    std::string out;
  } const rows[] = {
      {CONFIG_LEGACY, 0, CONFIG_EULER, ""},  {CONFIG_SOUND, 0, CONFIG_EULER, ""},
      {CONFIG_SOUND, 1, CONFIG_EULER, ""},   {CONFIG_SOUND, 2, CONFIG_EC, ""},
      {CONFIG_SOUND, 2, CONFIG_RK4, ""},     {CONFIG_SOUND, 2, CONFIG_EULER, euler},
      {CONFIG_LEGACY, 1, CONFIG_RK4, legacy}, {CONFIG_LEGACY, 2, CONFIG_EC, legacy},
  };
  for (const auto &row : rows) {
    tRunOptions o = {row.physics, row.order, {}, 0};
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_CheckOrder(&o, row.integrator); });
    EXPECT_EQ(code, row.out.empty() ? CONFIG_OK : CONFIG_INVALID)
        << (int)row.physics << " " << (int)row.order << " " << (int)row.integrator;
    EXPECT_EQ(out, row.out);
  }
}

TEST(ConfigOptions, OnlyTheSoundPhysicsHasSymmetrySides) {
  tRunOptions legacy = {CONFIG_LEGACY, 0, {}, 0}, sound = {CONFIG_SOUND, 0, {}, 0};
  std::string out = Console([&] {
    EXPECT_EQ(Config_CheckSideKind(4, SIDE_SYMMETRY, &legacy), CONFIG_INVALID);
    EXPECT_EQ(Config_CheckSideKind(4, SIDE_SYMMETRY, &sound), CONFIG_OK);
    EXPECT_EQ(Config_CheckSideKind(2, SIDE_INLET, &legacy), CONFIG_OK);
    EXPECT_EQ(Config_CheckSideKind(3, SIDE_WALL, &legacy), CONFIG_OK);
  });
  EXPECT_EQ(out, "Error: Side 4 is a symmetry side, which the physics 'legacy' does not have: "
                 "write the line 'physics sound' after the side entries\n");
}

TEST(ConfigSide, NumbersOutsideTheMeshAreRefusedWithTheirRange) {
  tSideEntry e = {};
  struct {
    int32_t side;
    uint32_t maxSide;
    const char *out;
  } const rows[] = {
      {1, 3, ""},
      {3, 3, ""},
      {4, 3, "Error: Side 4 is not a side of the mesh: its sides are 1 to 3\n"},
      {0, 3, "Error: Side 0 is not a side of the mesh: its sides are 1 to 3\n"},
      {-2, 3, "Error: Side -2 is not a side of the mesh: its sides are 1 to 3\n"},
      {1, 0, "Error: Side 1 is not a side of the mesh: it has no boundary triangles\n"},
  };
  for (const auto &row : rows) {
    e.side = row.side;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_CheckSide(&e, row.maxSide); });
    EXPECT_EQ(code, *row.out ? CONFIG_INVALID : CONFIG_OK) << row.side << " of " << row.maxSide;
    EXPECT_EQ(out, row.out);
  }
}

TEST(ConfigSide, DefiningSetsTheKindModeAndConservedState) {
  tLatticeBox box{2, 2, 2, 0, 1, 0, 1, 0, 1, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  ASSERT_NE(mesh, nullptr);
  tBoundSide *table = Sides_Create(mesh);
  ASSERT_NE(table, nullptr);
  const tSideEntry inlet = {1, SIDE_INLET, 1, 2.0, 0.5, 0.0, -1.0, 1.0, 0.0, 0.0, nullptr};
  const tSideEntry outlet = {2, SIDE_OUTLET, 0, 1.0, 0.0, 0.0, 0.0, 0.4, 0.0, 0.0, nullptr};
  Config_DefineSide(table, &inlet, 1.4);
  Config_DefineSide(table, &outlet, 1.4);
  EXPECT_EQ(table[0].kind, SIDE_INLET);
  EXPECT_EQ(table[0].fixed, 1);
  const double e = 1.0 / 0.4 + 0.5 * 2.0 * (0.25 + 1.0);
  const double want[5] = {2.0, 1.0, 0.0, -2.0, e};
  for (int i = 0; i < 5; i++) EXPECT_DOUBLE_EQ(table[0].state[i], want[i]) << i;
  EXPECT_EQ(table[1].kind, SIDE_OUTLET);
  EXPECT_EQ(table[1].fixed, 0);
  EXPECT_DOUBLE_EQ(table[1].state[4], 1.0);
  EXPECT_EQ(table[2].kind, SIDE_WALL) << "a side no entry names stays a wall";
  Mesh_Free(mesh);
}

TEST(ConfigEntry, APathEntryIsPrintedThenOpened) {
  std::string dir = Test_TempDir("config-entry");
  Test_WriteFile(dir + "/a.grid", "x");
  tText in(dir + "/a.grid " + dir + "/none.grid");
  char *path = nullptr;
  FILE *file = nullptr;
  std::string out = Console([&] {
    EXPECT_EQ(Config_OpenEntry(in.file, "Source grid file: ", "gridfile", &path, &file), CONFIG_OK);
  });
  EXPECT_EQ(out, "Source grid file: " + dir + "/a.grid\n");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fgetc(file), 'x');
  fclose(file);
  out = Console([&] {
    EXPECT_EQ(Config_OpenEntry(in.file, "Source grid file: ", "gridfile", &path, &file), CONFIG_FILE);
  });
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(out, "Source grid file: " + dir + "/none.grid\nError: Can't open gridfile '" + dir +
                     "/none.grid'\n");
  out = Console([&] { EXPECT_EQ(Config_Open((dir + "/none.ini").c_str()), nullptr); });
  EXPECT_EQ(out, "Error: Can't open file '" + dir + "/none.ini'\n");
}

TEST(ConfigSideCount, NegativeCountsAreRefused) {
  EXPECT_EQ(Config_CheckSideCount(0), CONFIG_OK);
  EXPECT_EQ(Config_CheckSideCount(5), CONFIG_OK);
  std::string out = Console([] { EXPECT_EQ(Config_CheckSideCount(-1), CONFIG_INVALID); });
  EXPECT_EQ(out, "Error: Negative number of inlet/outlet sides: -1\n");
}

}  // namespace
