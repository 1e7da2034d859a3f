// Coupling of solver and dual mesh: side-code digit tests, side codes of
// boundary points, the face table of the averaging elements, dual volumes,
// the console output of the passes, and the two state transfers.
#include <climits>

#include "coupletest.h"

namespace {

// ---------------------------------------------------------------------------
// Digit tests.

TEST(SideCode, HasLooksAtTheDigitsAboveTheUnits) {
  struct {
    int32_t side, code;
    int has;
  } cases[] = {{3, -530, 1}, {5, -530, 1}, {0, -530, 0}, {4, -530, 0}, {3, -3, 0},
               {3, -30, 1},  {3, 30, 0},   {3, 0, 0},    {12, -120, 0}, {1, -120, 1},
               {2, -120, 1}, {0, -1030, 1}, {9, -9990, 1}, {2, INT32_MIN, 1}, {8, INT32_MIN, 1},
               {5, INT32_MIN, 0}, {-1, -530, 0}, {13, -130, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(SideCode_Has(c.side, c.code), c.has) << c.side << " in " << c.code;
    EXPECT_EQ(lit::Has(c.side, c.code), c.has) << c.side << " in " << c.code;
  }
  // Every code against the literal digit walk.
  for (int32_t code = -99999; code <= 20; code += 7)
    for (int32_t side = -1; side <= 11; side++)
      ASSERT_EQ(SideCode_Has(side, code), lit::Has(side, code)) << side << " " << code;
}

TEST(SideCode, SharesNeedsTwoBoundaryPointsWithACommonDigit) {
  tDualMesh *dual = BuildDual({{0, 0, 0}, {1, 0, 0}}, {});
  tDualPoint *a = dual->points->next, *b = dual->points;
  struct {
    int32_t a, b;
    int shares;
  } cases[] = {{-530, -50, 1}, {-530, -40, 0}, {-530, 0, 0},  {-530, 5, 0},  {0, -530, 0},
               {-30, -30, 1},  {-30, -3, 0},   {-100, -200, 1}, {-7530, -70, 1}, {-1, -1, 0},
               {-120, -210, 1}, {-530, -1, 0}};
  for (const auto &c : cases) {
    a->solverElem = c.a;
    b->solverElem = c.b;
    EXPECT_EQ(SideCode_Shares(a, b), c.shares) << c.a << " " << c.b;
    EXPECT_EQ(SideCode_Shares(b, a), c.shares) << c.b << " " << c.a;
    EXPECT_EQ(lit::Shares(a, b), c.shares) << c.a << " " << c.b;
  }
  EXPECT_EQ(SideCode_Shares(a, nullptr), 0);
  EXPECT_EQ(SideCode_Shares(nullptr, a), 0);
  DualMesh_Free(dual);
}

// ---------------------------------------------------------------------------
// Side codes of one point.

// A mesh whose triangles all have a vertex at the origin; sides in list
// order (the first given is the front of the list, so created last).
struct tSideFixture {
  tMesh *mesh;
  tTestSolver ts;
  tDualMesh *dual;
  tDualPoint *point;
  std::string out;
  int result;

  tSideFixture(const std::vector<int32_t> &sides, const std::vector<uint8_t> &kinds,
               uint8_t preferred = SIDE_WALL) {
    mesh = Mesh_Create();
    for (size_t i = sides.size(); i-- > 0;) {
      tPoint *o = Mesh_AddPoint(mesh, 0, 0, 0), *a = Mesh_AddPoint(mesh, 1.0 + i, 0, 0);
      tPoint *b = Mesh_AddPoint(mesh, 0, 1.0 + i, 0);
      Mesh_AddSurfElem(mesh, o, a, b, sides[i]);
    }
    MakeTestSolver(ts, mesh, (uint32_t)kinds.size());
    for (size_t i = 0; i < kinds.size(); i++) ts.sides[i].kind = kinds[i];
    dual = BuildDual({{0, 0, 0.5e-6}}, {});
    point = dual->points;
    out = Capture([&] { result = DualMesh_AddSideCode(point, mesh, dual, &ts.solver, preferred); });
  }
  ~tSideFixture() {
    DualMesh_Free(dual);
    Mesh_Free(mesh);
  }
};

TEST(AddSideCode, DigitsFollowTheTriangleListAndBcSideThePreferredKind) {
  const std::vector<uint8_t> fiveIsWall = {2, 2, 0, 0, 2, 0, 0}, noneIsWall = {0, 0, 1, 0, 1, 0, 0};
  struct {
    std::vector<int32_t> sides;
    const std::vector<uint8_t> *kinds;
    int32_t code;
    int nSides;
    uint32_t bcSide;
  } cases[] = {
      {{3, 3, 5}, &fiveIsWall, -530, 2, 5},       {{3, 3, 5}, &noneIsWall, -530, 2, 3},
      {{5, 3}, &fiveIsWall, -350, 2, 5},          {{3, 5, 7}, &noneIsWall, -7530, 3, 3},
      {{1, 2, 5, 3}, &fiveIsWall, -3521 * 10, 4, 5},  // 1 wall, 2 wall, 5 wall: the last new
      {{3, 1, 5}, &fiveIsWall, -513 * 10, 3, 5},
      {{4}, &noneIsWall, -40, 1, 4},
      {{3, 5, 3, 5, 3}, &noneIsWall, -530, 2, 3},
  };
  for (const auto &c : cases) {
    tSideFixture f(c.sides, *c.kinds);
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.point->solverElem, c.code);
    ASSERT_EQ(f.dual->nAvgInfos, 1);
    EXPECT_EQ(f.dual->avgInfos->point, f.point);
    EXPECT_EQ(f.dual->avgInfos->nSides, c.nSides);
    EXPECT_EQ(f.dual->avgInfos->bcSide, c.bcSide);
    EXPECT_EQ(f.dual->avgInfos->averagepoints, nullptr);
    EXPECT_EQ(f.out, "");
  }
}

TEST(AddSideCode, SidesAboveNineEnterWithAllTheirDigits) {
  tSideFixture twelveTwice({12, 12, 3}, std::vector<uint8_t>(12, 2));
  // 12 is never "had" as a digit, so it is packed again; 3 then is a digit.
  EXPECT_EQ(twelveTwice.point->solverElem, -1320);
  EXPECT_EQ(twelveTwice.dual->avgInfos->nSides, 2);
  EXPECT_EQ(twelveTwice.dual->avgInfos->bcSide, 12u);
  tSideFixture ten({10, 1}, std::vector<uint8_t>(10, 2));
  EXPECT_EQ(ten.point->solverElem, -100);  // 1 is a digit of 10 already
  EXPECT_EQ(ten.dual->avgInfos->nSides, 1);
}

TEST(AddSideCode, ACodeThatWouldLeaveInt32StopsWithAnErrorLine) {
  // Side 12 at every step: -120, -1320, -13320, ... until 12 * 10^9 no longer fits.
  tSideFixture f(std::vector<int32_t>(10, 12), std::vector<uint8_t>(12, 2));
  EXPECT_EQ(f.point->solverElem, -1333333320);
  EXPECT_EQ(f.dual->avgInfos->nSides, 8);
  EXPECT_EQ(f.out,
            "Error (DualMesh_AddSideCode): Side 12 does not fit into the side code -1333333320 "
            "of point 0 0 5e-07: side left out\n"
            "Error (DualMesh_AddSideCode): Side 12 does not fit into the side code -1333333320 "
            "of point 0 0 5e-07: side left out\n");
  // A side too large for even the first digit leaves the point to later sides.
  tSideFixture huge({300000000, 4}, {0, 0, 0, 0});
  EXPECT_EQ(huge.point->solverElem, -40);
  EXPECT_EQ(huge.dual->avgInfos->bcSide, 4u);
  EXPECT_NE(huge.out.find("Side 300000000 does not fit into the side code -1"), std::string::npos);
}

TEST(AddSideCode, SideNumbersBelowOneMarkNothing) {
  tSideFixture zero({0}, {2});
  EXPECT_EQ(zero.result, 0);
  EXPECT_EQ(zero.point->solverElem, -1);  // not 0, which would read as a link
  EXPECT_EQ(zero.dual->nAvgInfos, 0);
  EXPECT_EQ(zero.out,
            "Error (DualMesh_AddSideCode): Boundary triangle with side number 0 at point 0 0 "
            "5e-07: side numbers start at 1, the triangle marks nothing\n");
  tSideFixture negative({-2, 3}, {2, 2, 2});
  EXPECT_EQ(negative.result, 1);
  EXPECT_EQ(negative.point->solverElem, -30);
}

TEST(AddSideCode, PointsOffTheBoundaryOrWithoutADualMeshGetNothing) {
  tSideFixture f({3}, {2, 2, 2});
  tDualPoint *far = DualMesh_AddPoint(f.dual, 0, 0, 1e-6);  // exactly 1e-6 off in z
  EXPECT_EQ(DualMesh_AddSideCode(far, f.mesh, f.dual, &f.ts.solver, 2), 0);
  EXPECT_EQ(far->solverElem, -1);
  tDualPoint *near = DualMesh_AddPoint(f.dual, 0.9e-6, -0.9e-6, 0.9e-6);
  EXPECT_EQ(DualMesh_AddSideCode(near, f.mesh, nullptr, &f.ts.solver, 2), 0);
  EXPECT_EQ(near->solverElem, -1);
  EXPECT_EQ(f.dual->nAvgInfos, 1);
  EXPECT_EQ(DualMesh_AddSideCode(near, f.mesh, f.dual, nullptr, 2), 1);  // no table: no preference
  EXPECT_EQ(near->solverElem, -30);
  EXPECT_EQ(DualMesh_AddSideCode(nullptr, f.mesh, f.dual, nullptr, 2), 0);
  EXPECT_EQ(f.dual->nAvgInfos, 2);
}

// ---------------------------------------------------------------------------
// Face table.

// One element over points created in the given order (so corner i is the
// i-th created), with the given solverElem values.
struct tElemFixture {
  tDualMesh *dual;
  std::vector<tDualPoint *> p;
  tAvgInfo info;
  std::string out;

  explicit tElemFixture(const std::vector<int32_t> &codes, int record = 0) {
    dual = BuildDual({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2, 3}}, &p);
    for (int i = 0; i < 4; i++) p[i]->solverElem = codes[i];
    info = tAvgInfo{p[record], nullptr, 1, 1, nullptr, nullptr};
  }
  void run() { out = Capture([&] { DualMesh_FindAveragePoints(&info, dual); }); }
  ~tElemFixture() {
    for (tAvgIndex *a = info.averagepoints, *n; a; a = n) {
      n = a->next;
      AvgInfo_RemoveIndex(&info, a);
    }
    DualMesh_Free(dual);
  }
};

TEST(FindAveragePoints, TheLinkedCornerOppositeABoundaryFaceGivesItsIndex) {
  // Every position of the record's point and of the linked corner.
  for (int record = 0; record < 4; record++)
    for (int linked = 0; linked < 4; linked++) {
      if (linked == record) continue;
      std::vector<int32_t> codes = {-30, -530, -350, -30};
      codes[linked] = 7;
      tElemFixture f(codes, record);
      f.run();
      EXPECT_EQ(AverageList(&f.info), std::vector<int32_t>{7}) << record << " " << linked;
      EXPECT_EQ(f.out, "");
    }
}

TEST(FindAveragePoints, ElementsThatGiveNothing) {
  struct {
    std::vector<int32_t> codes;
    const char *why;
  } cases[] = {
      {{-30, -30, -30, -30}, "four boundary corners"},
      {{5, -30, -30, 7}, "the record's point is linked"},
      {{-30, -50, -530, 7}, "the next corner shares no side with the record's point"},
      {{-30, -30, -50, 7}, "the third boundary corner shares no side"},
      {{-30, -30, -1, 7}, "an unlinked corner"},
      {{-30, -30, -30, -1}, "no linked corner"},
  };
  for (const auto &c : cases) {
    tElemFixture f(c.codes);
    f.run();
    EXPECT_TRUE(AverageList(&f.info).empty()) << c.why;
    EXPECT_EQ(f.out, "Error-can't find averagepoints for point 0 0 0\n") << c.why;
  }
}

TEST(FindAveragePoints, OneIndexPerElementNewestElementFirstRepeatsKept) {
  // Two elements share the boundary face (a, b, c); both linked corners give
  // their index, and a third element repeats index 4.
  std::vector<tDualPoint *> p;
  tDualMesh *dual = BuildDual({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}, {1, 1, 1}},
                              {{0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 5, 3}}, &p);
  int32_t codes[] = {-30, -30, -30, 4, 9, -30};
  for (int i = 0; i < 6; i++) p[i]->solverElem = codes[i];
  tAvgInfo info = {p[0], nullptr, 3, 1, nullptr, nullptr};
  DualMesh_FindAveragePoints(&info, dual);
  // Elements are walked newest first, each index pushed to the front.
  EXPECT_EQ(AverageList(&info), (std::vector<int32_t>{4, 9, 4}));
  while (info.averagepoints) AvgInfo_RemoveIndex(&info, info.averagepoints);
  DualMesh_Free(dual);
}

// ---------------------------------------------------------------------------
// Dual volumes, the passes' console output, transfers.

TEST(CountVolumes, SumsWholeVolumesAndReportsFlatElements) {
  std::vector<tDualPoint *> p;
  tDualMesh *dual = BuildDual({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 2}, {2, 0, 0}},
                              {{0, 1, 2, 3}, {0, 1, 2, 4}, {0, 1, 5, 1}}, &p);
  std::string out = Capture([&] { DualMesh_CountVolumes(dual); });
  EXPECT_DOUBLE_EQ(p[0]->dualV, 1.0 / 6 + 2.0 / 6);
  EXPECT_DOUBLE_EQ(p[3]->dualV, 1.0 / 6);
  EXPECT_DOUBLE_EQ(p[4]->dualV, 2.0 / 6);
  EXPECT_EQ(p[5]->dualV, 0.0);
  EXPECT_EQ(out.find("Counting points dual volume ["), 0u);
  EXPECT_EQ(CouplingMessages(out), "");
  size_t flat = out.find("\nError counting Tetrahedron volume... V<=0!!\n");
  EXPECT_NE(flat, std::string::npos);
  EXPECT_EQ(out.find("Error counting", flat + 2), std::string::npos);
  // Added to, not reset.
  Capture([&] { DualMesh_CountVolumes(dual); });
  EXPECT_DOUBLE_EQ(p[3]->dualV, 2.0 / 6);
  DualMesh_Free(dual);
}

// Two point tetrahedra (centroids (0,0,0) and (5,5,5)) and a boundary
// triangle with a vertex at (5,5,5) too: element 0's point is looked up
// among the boundary vertices, element 1's is not.
struct tSmallCoupling {
  tMesh *mesh = Mesh_Create();
  tTestSolver ts;
  tDualMesh *dual;
  std::vector<tDualPoint *> p;

  tSmallCoupling() {
    AddPointTet(mesh, {5, 5, 5});
    AddPointTet(mesh, {0, 0, 0});
    tPoint *a = Mesh_AddPoint(mesh, 5, 5, 5), *b = Mesh_AddPoint(mesh, 0, 0, 0);
    tPoint *c = Mesh_AddPoint(mesh, 1, 0, 0), *d = Mesh_AddPoint(mesh, 0, 1, 0);
    Mesh_AddSurfElem(mesh, a, c, d, 2);
    Mesh_AddSurfElem(mesh, b, c, d, 1);
    MakeTestSolver(ts, mesh, 2);
    dual = BuildDual({{5, 5, 5}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {0.3, 0.3, 0.3}},
                     {{1, 2, 3, 5}}, &p);
  }
  ~tSmallCoupling() {
    DualMesh_Free(dual);
    Mesh_Free(mesh);
  }
};

TEST(Connect, PrintsItsPassesInOrder) {
  tSmallCoupling s;
  std::string out = Capture([&] { DualMesh_Connect(&s.ts.solver, s.mesh, s.dual, 2); });
  const char *steps[] = {"\rConecting solver to dual mesh volume points [",
                         "Solver to dual mesh volume points connected\n",
                         "Adding surface points into dualmesh [",
                         "Surface points added into dualmesh.\n",
                         "Adding averaging info for boundary points [",
                         "Averaging info for boundary points added into dualmesh.\n",
                         "Counting points dual volume [",
                         "Dual Volumes counted for all points in dualmesh.\n"};
  size_t at = 0;
  for (const char *step : steps) {
    size_t found = out.find(step, at);
    ASSERT_NE(found, std::string::npos) << step;
    at = found + 1;
  }
  EXPECT_EQ(out.find("\rConecting"), 0u);
  EXPECT_EQ(out.substr(out.size() - strlen(steps[7])), steps[7]);
}

TEST(Connect, ElementZerosPointIsAlsoLookedUpAmongBoundaryVertices) {
  tSmallCoupling s;
  Capture([&] { DualMesh_Connect(&s.ts.solver, s.mesh, s.dual, 2); });
  // Rank order: the (5,5,5) tetrahedron was created first, so it is element
  // 0; its point has solverElem 0, so the surface pass looks it up and, as
  // it lies on side 2, turns it into a boundary point.
  EXPECT_EQ(CentroidOf(s.ts.elems[0].elem), (tXyz{5, 5, 5}));
  std::vector<tDualPoint *> list = PointList(s.dual);
  EXPECT_EQ(s.p[0]->solverElem, -20);
  EXPECT_EQ(s.p[1]->solverElem, 1);
  EXPECT_EQ(s.p[2]->solverElem, -210);
  EXPECT_EQ(s.p[3]->solverElem, -210);
  EXPECT_EQ(s.p[4]->solverElem, -1);
  EXPECT_EQ(s.dual->nAvgInfos, 3);
  // Records in the order the points were walked, newest first.
  std::vector<tDualPoint *> recorded;
  for (tAvgInfo *r = s.dual->avgInfos; r; r = r->next) recorded.push_back(r->point);
  EXPECT_EQ(recorded, (std::vector<tDualPoint *>{s.p[0], s.p[2], s.p[3]}));
}

TEST(Connect, ConnectSidesRunsTheFirstTwoStepsQuietly) {
  tSmallCoupling s;
  std::string out = Capture([&] { DualMesh_ConnectSides(&s.ts.solver, s.mesh, s.dual, 2); });
  EXPECT_EQ(out.find("\rConecting solver to dual mesh volume points ["), 0u);
  EXPECT_NE(out.find("Adding surface points into dualmesh ["), std::string::npos);
  EXPECT_EQ(out.find("connected"), std::string::npos);
  EXPECT_EQ(out.find("added"), std::string::npos);
  EXPECT_EQ(out.find("Averaging"), std::string::npos);
  EXPECT_EQ(s.dual->nAvgInfos, 3);
  for (tAvgInfo *r = s.dual->avgInfos; r; r = r->next) EXPECT_EQ(r->averagepoints, nullptr);
  EXPECT_EQ(s.p[1]->dualV, 0.0);
}

TEST(Connect, MissingCentroidsAreReportedAndLeftUnlinked) {
  tMesh *mesh = Mesh_Create();
  AddPointTet(mesh, {0, 0, 0});
  AddPointTet(mesh, {1, 1, 1});
  AddPointTet(mesh, {2, 2, 2});
  tTestSolver ts;
  MakeTestSolver(ts, mesh, 1);
  std::vector<tDualPoint *> p;
  tDualMesh *dual = BuildDual({{0, 0, 0}, {1, 1, 1 + 1.1e-6}, {2, 2, 2}, {2, 2, 2 + 0.5e-6}}, {}, &p);
  std::string out = Capture([&] { DualMesh_LinkElems(&ts.solver, dual); });
  EXPECT_EQ(CouplingMessages(out),
            "chyba, v dualni siti jsem nenasel bod odpovidajici puvodni siti!!\n");
  EXPECT_EQ(p[0]->solverElem, 0);
  EXPECT_EQ(p[1]->solverElem, -1);
  EXPECT_EQ(p[2]->solverElem, -1);  // the newer point on the same centroid wins
  EXPECT_EQ(p[3]->solverElem, 2);
  DualMesh_Free(dual);
  Mesh_Free(mesh);
}

TEST(Transfer, FromSolverAndBackKeepTheConservedState) {
  tSmallCoupling s;
  Capture([&] { DualMesh_Connect(&s.ts.solver, s.mesh, s.dual, 2); });
  const double state[2][5] = {{2.0, 1.0, -4.0, 0.5, 10.0}, {0.5, 0.25, 0.0, -1.0, 3.0}};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 5; k++) s.ts.elems[i].state[k] = state[i][k];
  s.p[4]->q[1] = 42.0;  // unlinked: left alone
  DualMesh_FromSolver(s.dual, &s.ts.solver);
  const double *q = s.p[1]->q;  // linked to element 1
  EXPECT_EQ(q[0], 0.5);
  EXPECT_EQ(q[1], 0.5);
  EXPECT_EQ(q[2], 0.0);
  EXPECT_EQ(q[3], -2.0);
  EXPECT_EQ(q[4], 3.0);
  EXPECT_EQ(s.p[4]->q[1], 42.0);
  EXPECT_EQ(s.p[0]->q[0], -1.0);  // a boundary point is not a link
  // A changed velocity goes back as momentum = velocity * density.
  s.p[1]->q[1] = 3.0;
  s.p[1]->q[0] = 0.25;
  DualMesh_ToSolver(s.dual, &s.ts.solver);
  const double *back = s.ts.elems[1].state;
  EXPECT_EQ(back[0], 0.25);
  EXPECT_EQ(back[1], 0.75);
  EXPECT_EQ(back[3], -0.5);
  EXPECT_EQ(back[4], 3.0);
  for (int k = 0; k < 5; k++) EXPECT_EQ(s.ts.elems[0].state[k], state[0][k]);  // no point of its own
}

}  // namespace
