// The configuration module on its own: the word tables (each word gives its
// integrator step or side kind, and the valid-word lists of the messages
// follow the tables), the optional-entry rule, side entries and their
// definition in the side table, and the path entries. The programs' message
// sequences are tested by running flowrun and the exporters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config.h"
#include "linrecon.h"
#include "lattice.h"
#include "memory.h"
#include "runprog.h"
#include "sides.h"
#include "token.h"

namespace {

// The text as a read stream, as the token reader sees a file.
struct tText {
  // file reads straight out of this string's buffer, so text must stay unchanged for as long as
  // the stream is open. The destructor closes the stream before the members are destroyed, which
  // keeps that order.
  std::string text;
  FILE *file;
  explicit tText(const std::string &t) : text(t) {
    // The length leaves out the string's terminating null, so the reader meets end of file right
    // after the last character. The const_cast only satisfies fmemopen's signature, since mode
    // "rb" never writes to the buffer.
    file = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
  }
  ~tText() { fclose(file); }
};

template <class F>
std::string Console(F f) {
  // A lambda without captures converts to the plain function pointer wanted here, and f itself
  // travels through the void pointer. That is how callers can pass lambdas that capture local
  // variables.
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
    // A value that no row expects, so a reader that reports success without storing the integrator
    // fails the comparison below.
    uint8_t got = 99;
    std::string out = Console([&] { EXPECT_EQ(Config_ReadIntegrator(in.file, &got), CONFIG_OK); });
    EXPECT_EQ(out, "") << row.word;
    EXPECT_EQ(got, row.integrator) << row.word;
    EXPECT_STREQ(Config_IntegratorName(got), row.name);
    // Compares function pointers: the lookup must return the very step function of the row, not
    // merely one that behaves alike.
    EXPECT_EQ(Config_IntegratorStep(got), row.step) << row.word;
  }
}

TEST(ConfigIntegrator, AnUnknownWordListsTheValidOnes) {
  // The match is on the whole word and on case: "Euler" differs only in its capital, "rk" is a
  // mere beginning of "rk4", "euler2" runs past "euler", and the empty text reaches end of file at
  // once.
  for (const char *word : {"Euler", "rk", "euler2", ""}) {
    tText in(word);
    uint8_t got = 99;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_ReadIntegrator(in.file, &got); });
    EXPECT_EQ(code, CONFIG_INVALID) << word;
    // A refused word leaves the caller's variable as it was.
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
                    {"2.5", 2.5, 0, 1}, {"-0.999999", -0.999999, 0, 1}};
  for (const auto &row : rows) {
    tText in(row.token);
    int dash = 7;
    double v = 99;
    EXPECT_EQ(Config_ReadOptional(in.file, "Entry 12", &v, &dash), CONFIG_OK) << row.token;
    EXPECT_EQ(v, row.value) << row.token;
    EXPECT_EQ(dash, row.dash) << row.token;
    EXPECT_EQ(Config_Given(v), row.given) << row.token;
  }
  std::string out = Console([] { EXPECT_EQ(Config_CheckStopping(-1.0, -1.0), CONFIG_INVALID); });
  EXPECT_EQ(out, "Error: No stopping criterion defined\n");
  EXPECT_EQ(Config_CheckStopping(-1.0, 0.0), CONFIG_OK);
  EXPECT_EQ(Config_CheckStopping(0.0, -1.0), CONFIG_OK);
}

// A number is the whole token: what strtod or atol would cut short ("1,4"
// read as 1, "0.0o1" as 0, "1.5s" as 1.5) is refused with the entry named,
// and so is the empty token of a file that ends before the value. Blanks
// other than the space (a tab before the line end) may stand around it.
TEST(ConfigNumbers, AWholeTokenOrTheEntryIsRefusedByName) {
  struct {
    const char *token;
    int whole;      // 1: a whole number
    int real;       // 1: a number
    double value;
  } const rows[] = {{"4", 1, 1, 4},          {"-2", 1, 1, -2},        {"+7", 1, 1, 7},
                    {"1.4", 0, 1, 1.4},      {"1e-3", 0, 1, 1e-3},    {"1.4\t", 0, 1, 1.4},
                    {"1,4", 0, 0, 0},        {"0.0o1", 0, 0, 0},      {"1.5s", 0, 0, 0},
                    {"", 0, 0, 0},           {"abc", 0, 0, 0},        {"2x", 0, 0, 0},
                    {"99999999999", 0, 1, 99999999999.0}, {"-2147483648", 1, 1, -2147483648.0},
                    {"2147483648", 0, 1, 2147483648.0}, {"2147483647", 1, 1, 2147483647.0}};
  for (const auto &row : rows) {
    int32_t whole = 5;
    tText a(row.token);
    std::string out = Console([&] {
      EXPECT_EQ(Config_ReadWhole(a.file, "Entry 15 (the number of side entries)", &whole),
                row.whole ? CONFIG_OK : CONFIG_INVALID) << row.token;
    });
    if (row.whole) {
      EXPECT_EQ(whole, (int32_t)row.value) << row.token;
    } else {
      // A whole number beyond the 32-bit range is told its range.
      std::string t = row.token;
      bool digits = !t.empty() && t.find_first_not_of("+-0123456789") == std::string::npos;
      EXPECT_EQ(out, std::string("Error: Entry 15 (the number of side entries) must be a whole "
                                 "number") +
                         (digits ? " from -2147483648 to 2147483647" : "") + ", not '" +
                         row.token + "'\n");
    }
    double real = 5;
    tText b(row.token);
    out = Console([&] {
      EXPECT_EQ(Config_ReadReal(b.file, "Entry 6 (rmi)", &real), row.real ? CONFIG_OK : CONFIG_INVALID)
          << row.token;
    });
    if (row.real) {
      EXPECT_EQ(real, row.value) << row.token;
    } else {
      EXPECT_EQ(out, std::string("Error: Entry 6 (rmi) must be a number, not '") + row.token + "'\n");
    }
    tText c(row.token);
    int dash;
    out = Console([&] { Config_ReadOptional(c.file, "Entry 13 (the snapshot step)", &real, &dash); });
    if (!row.real) {
      EXPECT_EQ(out, std::string("Error: Entry 13 (the snapshot step) must be a number or '-', not '") +
                         row.token + "'\n");
    }
  }
}

// A kappa of 1 or less (or not finite) is refused: p = (kappa - 1) rho e
// would hold no energy, and the run would only blow up.
TEST(ConfigNumbers, KappaMustBeAboveOne) {
  for (double kappa : {1.0, 0.0, -1.4, 0.999999, HUGE_VAL}) {
    std::string out = Console([&] { EXPECT_EQ(Config_CheckKappa("Entry 5 (kappa)", kappa), CONFIG_INVALID); });
    char want[160];
    snprintf(want, sizeof want, "Error: Entry 5 (kappa) must be a finite number above 1, not %0.10g\n", kappa);
    EXPECT_EQ(out, want);
  }
  EXPECT_EQ(Config_CheckKappa("Entry 5 (kappa)", 1.0000001), CONFIG_OK);
  EXPECT_EQ(Config_CheckKappa("Entry 5 (kappa)", 1.4), CONFIG_OK);
}

TEST(ConfigSide, AnEntryIsReadCheckedAndPrinted) {
  tText in("3 outlet fixed 1.5 0.25 -2 0 0.75 4 inlet");
  tSideEntry e;
  std::string out = Console([&] { EXPECT_EQ(Config_ReadSide(in.file, 1, &e), CONFIG_OK); });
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
      {"1.5 inlet fixed 1 0 0 0 1",
       "Error: Entry 16 (side entry 2's side number) must be a whole number, not '1.5'\n"},
      {"1 inlet fixed 1,4 0 0 0 1",
       "Error: Entry 16 (side entry 2's rho) must be a number, not '1,4'\n"},
      {"1 outlet physical 1 0 0 0", "Error: Entry 16 (side entry 2's p) must be a number, not ''\n"},
      {"", "Error: Entry 16 (side entry 2's side number) must be a whole number, not ''\n"},
  };
  for (const auto &row : rows) {
    tText in(row.text);
    tSideEntry e;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_ReadSide(in.file, 2, &e); });
    EXPECT_EQ(code, CONFIG_INVALID) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
  }
}

TEST(ConfigSide, WordsNameOnlyTheConfigurableKinds) {
  EXPECT_STREQ(Config_SideWord(SIDE_INLET), "inlet");
  EXPECT_STREQ(Config_SideWord(SIDE_OUTLET), "outlet");
  EXPECT_STREQ(Config_SideWord(SIDE_SYMMETRY), "symmetry");
  // A wall has no word because it cannot be asked for in an entry: it is what a side remains when
  // no entry names it.
  EXPECT_EQ(Config_SideWord(SIDE_WALL), nullptr);
}

// A symmetry side is its number and its word: no mode and no state follow.
TEST(ConfigSide, ASymmetrySideHasNoModeAndNoState) {
  tText in("3 symmetry 4 inlet fixed 1 0 0 0 1");
  tSideEntry e;
  std::string out = Console([&] { EXPECT_EQ(Config_ReadSide(in.file, 1, &e), CONFIG_OK); });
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

TEST(ConfigOptions, TheBlockAfterTheSidesSetsThePhysicsTheOrderAndTheViscousStep) {
  struct {
    const char *text;
    uint8_t physics, order, viscous;
    const char *out;
  } const rows[] = {
      {"", CONFIG_LEGACY, 0, 0, ""},
      {"physics sound", CONFIG_SOUND, 0, 0, "Physics: sound\n"},
      {"physics legacy\n", CONFIG_LEGACY, 0, 0, "Physics: legacy\n"},
      {"* the options\r\nphysics   sound  * stable\r\n", CONFIG_SOUND, 0, 0, "Physics: sound\n"},
      {"physics sound\nphysics legacy", CONFIG_LEGACY, 0, 0, "Physics: sound\nPhysics: legacy\n"},
      {"physics sound\norder 2\n", CONFIG_SOUND, 2, 0, "Physics: sound\nOrder: 2\n"},
      {"order 2 physics sound", CONFIG_SOUND, 2, 0, "Order: 2\nPhysics: sound\n"},
      {"order 2\norder 1\n", CONFIG_LEGACY, 1, 0, "Order: 2\nOrder: 1\n"},
      {"physics sound\nviscous implicit", CONFIG_SOUND, 0, CONFIG_IMPLICIT,
       "Physics: sound\nViscous step: implicit\n"},
      {"viscous implicit viscous explicit", CONFIG_LEGACY, 0, CONFIG_EXPLICIT,
       "Viscous step: implicit\nViscous step: explicit\n"},
  };
  for (const auto &row : rows) {
    tText in(row.text);
    tRunOptions o;
    o.physics = 7, o.order = 7, o.viscous = 7;
    std::string out = Console([&] { EXPECT_EQ(Config_ReadOptions(in.file, &o), CONFIG_OK); });
    EXPECT_EQ(o.physics, row.physics) << row.text;
    EXPECT_EQ(o.order, row.order) << row.text;
    EXPECT_EQ(o.viscous, row.viscous) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
    tPhysicsChoice choice = Config_Physics(&o, 0.1, 0.2);
    EXPECT_EQ(choice.viscous, row.viscous == CONFIG_IMPLICIT ? PHYSICS_IMPLICIT : PHYSICS_EXPLICIT);
  }
  EXPECT_STREQ(Config_PhysicsName(CONFIG_SOUND), "sound");
  EXPECT_STREQ(Config_PhysicsName(CONFIG_LEGACY), "legacy");
}

TEST(ConfigOptions, UnknownKeysAndValuesListTheKnownOnes) {
  const char *const badKey = "\nValid options are 'physics', 'order', 'timestep', 'converge', 'limiter', 'limiter_k', "
      "'freeze', 'flux', 'acceleration', 'implicit_cfl', 'viscous', 'viscosity', 'sutherland_mu', 'sutherland_T', 'sutherland_S' and 'prandtl'\n";
  const char *const badViscous = "\nValid values of 'viscous' are 'explicit' and 'implicit'\n";
  const char *const badValue = "\nValid values of 'physics' are 'legacy' and 'sound'\n";
  const char *const badOrder = "\nValid values of 'order' are '1' and '2'\n";
  struct {
    const char *text;
    std::string out;
  } const rows[] = {
      {"order 3", std::string("Error: Unknown order '3'") + badOrder},
      {"viscous Implicit", std::string("Error: Unknown viscous step 'Implicit'") + badViscous},
      {"order 2.0", std::string("Error: Unknown order '2.0'") + badOrder},
      {"order", std::string("Error: Unknown order ''") + badOrder},
      {"Order 2", std::string("Error: Unknown option 'Order'") + badKey},
      {"Physics sound", std::string("Error: Unknown option 'Physics'") + badKey},
      // A tab is no blank for the reader: the message shows it, and says so.
      {"physics\tsound", std::string("Error: Unknown option 'physics\\tsound' (it holds a tab: "
                                     "entries are separated by spaces)") + badKey},
      {"\xEF\xBB\xBFphysics sound", std::string("Error: Unknown option '\\uFEFFphysics' (it begins "
                                                 "with a byte-order mark: save the file as plain "
                                                 "text without one)") + badKey},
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

// The scheme's options of steady runs: their values and echoes, a bad value
// of each with its message, and the checks of the whole block (they belong
// to the sound physics, the limiter's to order 2, local and implicit steps
// to an inviscid run), each with what would do.
// The option block of text read and checked as flowrun does (rmi the
// run's viscosity): the console, *code and the options.
std::string ReadAndCheckOptions(const char *text, double rmi, tRunOptions *o, int *code) {
  tText in(text);
  return Console([&] {
    *code = Config_ReadOptions(in.file, o);
    if (!*code) *code = Config_CheckScheme(o, rmi, 0);
  });
}

// The walls with given values and the far field: their values read and
// checked as the entry's words, the line printed, the side table defined
// (a temperature as p / rho, a far field's state conserved); a value that
// is no number, not finite, or a temperature, density or pressure not
// above 0, refused naming the side and the value.
TEST(ConfigSide, WallsWithGivenValuesAndTheFarFieldReadTheirValues) {
  struct {
    const char *text, *out;
    int code;
    uint8_t kind;
    double values[5];  // T (moving: v1 v2 v3 T), q, or the far field's rho v1 v2 v3 p
  } const rows[] = {
      {"3 isothermal 0.8 4", "Side 3: isothermal, T 0.8\n", CONFIG_OK, SIDE_ISOTHERMAL, {0.8}},
      {"3 moving 0.5 -1 0 1.2 4", "Side 3: moving, v 0.5,-1,0, T 1.2\n", CONFIG_OK, SIDE_MOVING,
       {0.5, -1, 0, 1.2}},
      {"3 moving 0.5 0 0 - 4", "Side 3: moving, v 0.5,0,0, adiabatic\n", CONFIG_OK, SIDE_MOVING,
       {0.5, 0, 0, 0}},
      {"3 heatflux -2.5 4", "Side 3: heatflux, q -2.5\n", CONFIG_OK, SIDE_HEATFLUX, {-2.5}},
      {"3 farfield 1.2 0.3 0 0 0.9 4", "Side 3: farfield, rho 1.2, v 0.3,0,0, p 0.9\n", CONFIG_OK,
       SIDE_FARFIELD, {1.2, 0.3, 0, 0, 0.9}},
      {"3 isothermal 0", "Error: Side 3: the wall temperature T must be a positive finite number, "
       "not '0'\n", CONFIG_INVALID, 0, {}},
      {"3 isothermal 1K", "Error: Side 3: the wall temperature T must be a positive finite "
       "number, not '1K'\n", CONFIG_INVALID, 0, {}},
      {"3 moving 1 0 inf -", "Error: Side 3: the velocity v3 must be a finite number, not 'inf'\n",
       CONFIG_INVALID, 0, {}},
      {"3 moving 1 0 0", "Error: Side 3: the wall temperature T must be a positive finite number, "
       "or '-' for an adiabatic wall, not ''\n", CONFIG_INVALID, 0, {}},
      {"3 heatflux nan", "Error: Side 3: the heat flux q must be a finite number, not 'nan'\n",
       CONFIG_INVALID, 0, {}},
      {"3 farfield 1 0 0 0 -1", "Error: Side 3: the free stream's pressure p must be a positive "
       "finite number, not '-1'\n", CONFIG_INVALID, 0, {}},
      {"3 farfield 0 0 0 0 1", "Error: Side 3: the free stream's density rho must be a positive "
       "finite number, not '0'\n", CONFIG_INVALID, 0, {}},
  };
  for (const auto &row : rows) {
    tText in(row.text);
    tSideEntry e;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_ReadSide(in.file, 1, &e); });
    EXPECT_EQ(code, row.code) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
    if (code) continue;
    EXPECT_EQ(e.kind, row.kind) << row.text;
    EXPECT_EQ(Token_ReadInt(in.file), 4) << "the entry ends after its values: " << row.text;
    tLatticeBox box = {2, 2, 2, 0, 1, 0, 1, 0, 1, 1, 2, 3};
    tMesh *mesh = Lattice_Build(&box);
    tBoundSide *table = Sides_Create(mesh);
    Config_DefineSide(table, &e, 1.4);
    const tBoundSide &b = table[2];
    EXPECT_EQ(b.kind, row.kind);
    if (row.kind == SIDE_ISOTHERMAL) {
      EXPECT_EQ(b.wall.temperature, row.values[0]);
    }
    if (row.kind == SIDE_HEATFLUX) {
      EXPECT_EQ(b.wall.heatFlux, row.values[0]);
    }
    if (row.kind == SIDE_MOVING) {
      for (int a = 0; a < 3; a++) EXPECT_EQ(b.wall.velocity[a], row.values[a]);
      EXPECT_EQ(b.wall.temperature, row.values[3]);
    }
    if (row.kind == SIDE_FARFIELD) {
      const double *w = row.values;
      EXPECT_EQ(b.state[0], w[0]);
      EXPECT_EQ(b.state[1], w[0] * w[1]);
      EXPECT_DOUBLE_EQ(b.state[4], w[4] / 0.4 + 0.5 * w[0] * w[1] * w[1]);
    }
    Memory_Free(table);
    Mesh_Free(mesh);
  }
}

// The gas law's keys: read, echoed and the law's line; Sutherland's
// constants without the law and every gas key under the legacy physics
// refused by the checks.
TEST(ConfigOptions, TheGasLawKeysSetTheLawAndFitThePhysics) {
  struct {
    const char *text;
    int code;  // of the read, else of the check
    std::string out;
  } const rows[] = {
      {"physics sound viscosity sutherland sutherland_mu 2e-5 sutherland_T 1.5 sutherland_S 0 "
       "prandtl 0.7", CONFIG_OK,
       "Physics: sound\nViscosity: sutherland\nSutherland mu_ref: 2e-05\nSutherland T_ref: 1.5\n"
       "Sutherland S: 0\nPrandtl: 0.7\nGas law: Sutherland's, mu_ref 2e-05 at T_ref 1.5, S 0 (T = "
       "p / rho; rmi not used)\nGas law: heat.cond = kappa mu / Pr, Pr 0.7 (heat.cond of the file "
       "not used)\n"},
      {"physics sound viscosity power", CONFIG_INVALID,
       "Physics: sound\nError: Unknown viscosity 'power'\nValid values of 'viscosity' are "
       "'constant' and 'sutherland'\n"},
      {"physics sound prandtl 0", CONFIG_INVALID,
       "Physics: sound\nError: The value of 'prandtl' must be a number above 0, not '0'\n"},
      {"physics sound sutherland_S -1", CONFIG_INVALID,
       "Physics: sound\nError: The value of 'sutherland_S' must be a number of 0 or more, not "
       "'-1'\n"},
      {"physics sound sutherland_T 2", CONFIG_INVALID,
       "Physics: sound\nSutherland T_ref: 2\nError: The option 'sutherland_T' is a constant of "
       "Sutherland's law: write the line 'viscosity sutherland' as well\n"},
      {"prandtl 0.72", CONFIG_INVALID,
       "Prandtl: 0.72\nGas law: heat.cond = kappa mu / Pr, Pr 0.72 (heat.cond of the file not "
       "used)\nError: The option 'prandtl' belongs to the physics 'sound', not to the physics "
       "'legacy': write the line 'physics sound' after the side entries\n"},
  };
  for (const auto &row : rows) {
    tRunOptions o;
    int code = CONFIG_OK;
    std::string out = ReadAndCheckOptions(row.text, 0, &o, &code);
    EXPECT_EQ(code, row.code) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
    if (row.code != CONFIG_OK) continue;
    tPhysicsChoice choice = Config_Physics(&o, 0, 0);
    EXPECT_EQ(choice.gas.viscosity, GAS_SUTHERLAND);
    EXPECT_EQ(choice.gas.muRef, 2e-5);
    EXPECT_EQ(choice.gas.tRef, 1.5);
    EXPECT_EQ(choice.gas.sutherland, 0.0);
    EXPECT_EQ(choice.gas.prandtl, 0.7);
  }
  tRunOptions none;
  Config_DefaultOptions(&none);
  EXPECT_EQ(none.gas.viscosity, GAS_CONSTANT);
  EXPECT_EQ(none.gas.prandtl, 0.0);
  EXPECT_EQ(none.gas.tRef, GAS_AIR_T_REF) << "air's constants until named";
}

TEST(ConfigOptions, SchemeOptionsReadTheirValuesAndFitTheRun) {
  struct {
    const char *text;
    double rmi;
    int code;  // of the read, else of the check
    std::string out;
  } const rows[] = {
      {"physics sound order 2 timestep local converge 8 limiter venkatakrishnan limiter_k 0.3 "
       "freeze 4 flux hybrid acceleration implicit implicit_cfl 20", 0, CONFIG_OK,
       "Physics: sound\nOrder: 2\nTime steps: local\nConverge: 8 orders\nLimiter: "
       "venkatakrishnan\nLimiter constant K: 0.3\nLimiter freeze: 4 orders\n"
       "Flux: hybrid\nAcceleration: implicit\nImplicit CFL: 20\n"},
      {"timestep forward", 0, CONFIG_INVALID,
       "Error: Unknown timestep 'forward'\nValid values of 'timestep' are 'global' and 'local'\n"},
      {"limiter minmod", 0, CONFIG_INVALID,
       "Error: Unknown limiter 'minmod'\nValid values of 'limiter' are 'barth' and "
       "'venkatakrishnan'\n"},
      {"flux roe", 0, CONFIG_INVALID,
       "Error: Unknown flux 'roe'\nValid values of 'flux' are 'exact', 'hybrid' and 'strong'\n"},
      {"converge -2", 0, CONFIG_INVALID,
       "Error: The value of 'converge' must be a number above 0, not '-2'\n"},
      {"limiter_k 1e999", 0, CONFIG_INVALID,
       "Error: The value of 'limiter_k' must be a number above 0, not '1e999'\n"},
      {"implicit_cfl 5x", 0, CONFIG_INVALID,
       "Error: The value of 'implicit_cfl' must be a number above 0, not '5x'\n"},
      {"timestep local", 0, CONFIG_INVALID,
       "Time steps: local\nError: The option 'timestep' belongs to the physics 'sound', not to "
       "the physics 'legacy': write the line 'physics sound' after the side entries\n"},
      {"physics sound limiter venkatakrishnan", 0, CONFIG_INVALID,
       "Physics: sound\nLimiter: venkatakrishnan\nError: The option 'limiter' belongs to the "
       "second order: write the line 'order 2' as well\n"},
      {"physics sound order 2 limiter_k 2", 0, CONFIG_INVALID,
       "Physics: sound\nOrder: 2\nLimiter constant K: 2\nError: The option 'limiter_k' is the "
       "constant of the limiter 'venkatakrishnan': write the line 'limiter venkatakrishnan' as "
       "well\n"},
      {"physics sound implicit_cfl 9", 0, CONFIG_INVALID,
       "Physics: sound\nImplicit CFL: 9\nError: The option 'implicit_cfl' is the CFL number of "
       "the implicit step: write the line 'acceleration implicit' as well\n"},
      {"physics sound timestep local", 0.01, CONFIG_OK, "Physics: sound\nTime steps: local\n"},
      {"physics sound acceleration implicit", 0.01, CONFIG_INVALID,
       "Physics: sound\nAcceleration: implicit\nError: The option 'acceleration' 'implicit' "
       "needs an inviscid run (rmi and heat.cond 0): its system holds no viscous step; a steady "
       "viscous run takes 'timestep local' (and 'viscous implicit')\n"},
      {"converge 6", 0.01, CONFIG_OK, "Converge: 6 orders\n"},  // a stop of every physics
  };
  for (const auto &row : rows) {
    tRunOptions o;
    int code = CONFIG_OK;
    std::string out = ReadAndCheckOptions(row.text, row.rmi, &o, &code);
    EXPECT_EQ(code, row.code) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
    if (row.code != CONFIG_OK || row.rmi != 0) continue;
    EXPECT_EQ(o.localSteps, 1);
    EXPECT_EQ(o.converge, 8);
    EXPECT_EQ(o.limiter, LINRECON_VENKATAKRISHNAN);
    EXPECT_EQ(o.limiterK, 0.3);
    EXPECT_EQ(o.freeze, 4);
    EXPECT_EQ(o.hybrid, 1);
    EXPECT_EQ(o.implicitStep, 1);
    EXPECT_EQ(o.implicitCfl, 20);
    tPhysicsChoice choice = Config_Physics(&o, 0, 0);
    EXPECT_EQ(choice.scheme.limiterK, 0.3);
    EXPECT_EQ(choice.scheme.implicitStep, 1);
  }
}

// flux strong: the shock switch with its strong set, in either order.
TEST(ConfigOptions, FluxStrongIsTheShockSwitchWithItsStrongSet) {
  for (const char *text : {"physics sound flux strong", "physics sound order 2 flux strong"}) {
    tText in(text);
    tRunOptions o;
    int code = CONFIG_OK;
    std::string out = Console([&] {
      code = Config_ReadOptions(in.file, &o);
      if (!code) code = Config_CheckScheme(&o, 0, 0);
    });
    EXPECT_EQ(code, CONFIG_OK) << text;
    EXPECT_NE(out.find("Flux: strong\n"), std::string::npos) << out;
    EXPECT_EQ(o.hybrid, 2);
    EXPECT_EQ(Config_Physics(&o, 0, 0).scheme.hybrid, 2);
  }
}

TEST(ConfigOptions, OnlyTheSoundPhysicsHasAnOrderAndOrderTwoAMultiStageIntegrator) {
  const std::string legacy = "Error: The option 'order' belongs to the physics 'sound', not to "
                             "the physics 'legacy': write the line 'physics sound' after the "
                             "side entries\n";
  const std::string viscous = "Error: The option 'viscous' belongs to the physics 'sound', not "
                              "to the physics 'legacy': write the line 'physics sound' after "
                              "the side entries\n";
  const std::string euler = "Error: The option 'order 2' needs the integrator 'ec' or 'rk4', not "
                            "'euler': one Euler step of linear face states is unstable where the "
                            "flow is smooth\n";
  struct {
    uint8_t physics, order, integrator;
    std::string out;
    uint8_t viscous;
  } const rows[] = {
      {CONFIG_LEGACY, 0, CONFIG_EULER, "", 0},     {CONFIG_SOUND, 0, CONFIG_EULER, "", 0},
      {CONFIG_SOUND, 1, CONFIG_EULER, "", 0},      {CONFIG_SOUND, 2, CONFIG_EC, "", 0},
      {CONFIG_SOUND, 2, CONFIG_RK4, "", 0},        {CONFIG_SOUND, 2, CONFIG_EULER, euler, 0},
      {CONFIG_LEGACY, 1, CONFIG_RK4, legacy, 0},   {CONFIG_LEGACY, 2, CONFIG_EC, legacy, 0},
      {CONFIG_LEGACY, 0, CONFIG_EC, viscous, CONFIG_IMPLICIT},
      {CONFIG_LEGACY, 0, CONFIG_EC, viscous, CONFIG_EXPLICIT},
      {CONFIG_SOUND, 2, CONFIG_EC, "", CONFIG_IMPLICIT},
  };
  for (const auto &row : rows) {
    tRunOptions o;
    Config_DefaultOptions(&o);
    o.physics = row.physics, o.order = row.order, o.viscous = row.viscous;
    int code = CONFIG_OK;
    std::string out = Console([&] { code = Config_CheckOrder(&o, row.integrator); });
    EXPECT_EQ(code, row.out.empty() ? CONFIG_OK : CONFIG_INVALID)
        << (int)row.physics << " " << (int)row.order << " " << (int)row.integrator;
    EXPECT_EQ(out, row.out);
  }
}

TEST(ConfigOptions, OnlyTheSoundPhysicsHasSymmetrySidesWallsWithValuesAndFarFields) {
  tRunOptions legacy, sound;
  Config_DefaultOptions(&legacy);
  Config_DefaultOptions(&sound);
  sound.physics = CONFIG_SOUND;
  struct {
    uint8_t kind;
    const char *phrase;  // none: both physics have it
  } const rows[] = {{SIDE_SYMMETRY, "a symmetry side"},  {SIDE_ISOTHERMAL, "an isothermal wall"},
                    {SIDE_MOVING, "a moving wall"},      {SIDE_HEATFLUX, "a heat-flux wall"},
                    {SIDE_FARFIELD, "a far field"},      {SIDE_INLET, nullptr},
                    {SIDE_OUTLET, nullptr},              {SIDE_WALL, nullptr}};
  for (const auto &row : rows) {
    int code = CONFIG_OK;
    std::string out = Console([&] {
      EXPECT_EQ(Config_CheckSideKind(4, row.kind, &sound), CONFIG_OK);
      code = Config_CheckSideKind(4, row.kind, &legacy);
    });
    EXPECT_EQ(code, row.phrase ? CONFIG_INVALID : CONFIG_OK) << (int)row.kind;
    std::string want = row.phrase ? std::string("Error: Side 4 is ") + row.phrase +
                                        ", which the physics 'legacy' does not have: write the "
                                        "line 'physics sound' after the side entries\n"
                                  : "";
    EXPECT_EQ(out, want);
  }
}

// Valid numbers run from 1 to maxSide, both included: with maxSide 3, side 3 passes while 0 and 4
// are refused. A mesh with maxSide 0 gets its own message, since a range "1 to 0" would make no
// sense.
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
    // A row with a non-empty message expects refusal, so the first character of the text decides
    // the code.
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
  // One stream holds two paths separated by a space, and each Config_OpenEntry call takes the next
  // one: first the file that exists, then the one that does not.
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
  // The variable still held the stream closed above, so the failing call has to reset it to null.
  EXPECT_EQ(file, nullptr);
  // The path line comes before the error because the entry is printed before the open is tried.
  // The word "gridfile" in the error is the caller's argument.
  EXPECT_EQ(out, "Source grid file: " + dir + "/none.grid\nError: Can't open gridfile '" + dir +
                     "/none.grid'\n");
  // Config_Open takes the path directly, prints no path line and reports failure by a null result.
  out = Console([&] { EXPECT_EQ(Config_Open((dir + "/none.ini").c_str()), nullptr); });
  EXPECT_EQ(out, "Error: Can't open file '" + dir + "/none.ini'\n");
}

TEST(ConfigSideCount, NegativeCountsAreRefused) {
  // Zero is accepted: a configuration may have no side entries at all.
  EXPECT_EQ(Config_CheckSideCount(0), CONFIG_OK);
  EXPECT_EQ(Config_CheckSideCount(5), CONFIG_OK);
  std::string out = Console([] { EXPECT_EQ(Config_CheckSideCount(-1), CONFIG_INVALID); });
  EXPECT_EQ(out, "Error: Negative number of inlet/outlet sides: -1\n");
}

// A count beyond the 32-bit range is shown as written, never as the limit
// the reader held it to; a word that is no whole number at all says so.
TEST(ConfigSideCount, ACountBeyondTheRangeIsShownAsWritten) {
  struct {
    const char *text;
    int code;
    int32_t n;
    const char *out;
  } const rows[] = {
      {"2147483647", CONFIG_OK, INT32_MAX, ""},
      {"3", CONFIG_OK, 3, ""},
      {"99999999999999999999", CONFIG_INVALID, 7,
       "Error: Entry 15 must be a whole number from -2147483648 to 2147483647, not "
       "'99999999999999999999'\n"},
      {"-2147483649", CONFIG_INVALID, 7,
       "Error: Entry 15 must be a whole number from -2147483648 to 2147483647, not "
       "'-2147483649'\n"},
      {"1.0", CONFIG_INVALID, 7, "Error: Entry 15 must be a whole number, not '1.0'\n"}};
  for (const auto &row : rows) {
    tText in(row.text);
    int32_t n = 7;
    int code = -1;
    std::string out = Console([&] { code = Config_ReadWhole(in.file, "Entry 15", &n); });
    EXPECT_EQ(code, row.code) << row.text;
    EXPECT_EQ(n, row.n) << row.text;
    EXPECT_EQ(out, row.out) << row.text;
  }
}

}  // namespace
