// The import in-process, on a lattice written as .msh text in both
// formats: both give the same arrays (tags sparse and shuffled in the file,
// positions kept in file order), and with the pool refusing its k-th new
// arena for every k the reader, the checks and the mesh builder each fail
// cleanly: none or false, the pool's line, and every byte given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "elemtypes.h"
#include "gmshmesh.h"
#include "gmshread.h"
#include "linereader.h"
#include "meshcheck.h"
#include "msh2.h"
#include "msh4.h"
#include "nodetags.h"
#include "readerstate.h"
#include "lattice.h"
#include "memory.h"
#include "runprog.h"

namespace {

// Both texts hold one and the same mesh. The positions and counts come straight from the lattice,
// so they can check a reader without relying on another reader's result.
struct tLatticeText {
  std::string msh2, msh4;
  std::vector<double> xyz;  // positions in file order
  int nTets = 0, nTris = 0;
};

// The lattice with node tags 7 * (shuffled position) + 3; triangles take
// their side as physical group (surface entity 10 + side in format 4.1).
tLatticeText latticeText(int n) {
  tLatticeBox box{n, n - 1, n, 0, 1, 0, 1, 0, 2, 1, 2, 3};
  tMesh *mesh = Lattice_Build(&box);
  std::vector<const tPoint *> points;
  // Inserting at the front reverses the list, so the file order is the reverse of the lattice's
  // own links. Everything after this goes by the index in points.
  for (const tPoint *p = mesh->firstPoint; p; p = p->next) points.insert(points.begin(), p);
  std::vector<long long> tag(points.size());
  // The tags run 3, 10, 17 and so on up to 7 * np - 4, which leaves gaps and stays below the 7 *
  // np that the 4.1 header gives as highest tag.
  for (size_t i = 0; i < tag.size(); i++) tag[i] = 7 * (long long)i + 3;
  // The fixed seed repeats the same shuffle on each run, so a failure can be reproduced.
  std::shuffle(tag.begin(), tag.end(), std::mt19937(5));
  std::map<const tPoint *, long long> tags;
  for (size_t i = 0; i < points.size(); i++) tags[points[i]] = tag[i];
  auto tagOf = [&](const tPoint *p) { return tags.at(p); };
  tLatticeText t;
  std::string nodes2, tags4, coords4, elems2, tets4, tris4[4];
  char line[256];
  for (size_t i = 0; i < points.size(); i++) {
    const tPoint *p = points[i];
    t.xyz.insert(t.xyz.end(), {p->x, p->y, p->z});
    // Seventeen significant digits bring a double back bit for bit, which is what lets the test
    // compare positions with == instead of a tolerance.
    snprintf(line, sizeof line, "%.17g %.17g %.17g\n", p->x, p->y, p->z);
    nodes2 += std::to_string(tag[i]) + " " + line;
    // A 4.1 node block lists all its tags first and then all its coordinates, so the two are
    // gathered apart and joined at the end.
    tags4 += std::to_string(tag[i]) + "\n";
    coords4 += line;
  }
  // One counter numbers the tetrahedra and then the triangles. It ends one past the last element,
  // hence the elem - 1 in both headers.
  int elem = 1;
  for (const tVolElem *e = mesh->lastVol; e; e = e->prev, t.nTets++) {
    std::string nodesOf;
    for (const tPoint *p : e->vertex) nodesOf += " " + std::to_string(tagOf(p));
    elems2 += std::to_string(elem) + " 4 2 1 1" + nodesOf + "\n";
    tets4 += std::to_string(elem++) + nodesOf + "\n";
  }
  int perSide[4] = {0, 0, 0, 0};
  for (const tSurfElem *s = mesh->firstSurf; s; s = s->next, t.nTris++) {
    std::string nodesOf;
    for (const tPoint *p : s->vertex) nodesOf += " " + std::to_string(tagOf(p));
    elems2 += std::to_string(elem) + " 2 2 " + std::to_string(s->side) + " " +
              std::to_string(10 + s->side) + nodesOf + "\n";
    // The side is used as an index here, so the box may give only sides 1 to 3. Slot 0 stays empty
    // and is left out when the blocks are written.
    tris4[s->side] += std::to_string(elem++) + nodesOf + "\n";
    perSide[s->side]++;
  }
  size_t np = points.size();
  t.msh2 = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n" + std::to_string(np) + "\n" + nodes2 +
           "$EndNodes\n$Elements\n" + std::to_string(elem - 1) + "\n" + elems2 + "$EndElements\n";
  // The entity section declares three surfaces and one volume. Surface 11 carries group 1, 12
  // carries 2 and 13 carries 3; the element blocks name just the surface, so a reader has to look
  // the side up here.
  t.msh4 =
      "$MeshFormat\n4.1 0 8\n$EndMeshFormat\n$Entities\n0 0 3 1\n"
      "11 0 0 0 1 1 1 1 1 0\n12 0 0 0 1 1 1 1 2 0\n13 0 0 0 1 1 1 1 3 0\n"
      "1 0 0 0 1 1 1 0 3 11 12 13\n$EndEntities\n$Nodes\n1 " +
      std::to_string(np) + " 1 " + std::to_string(7 * np) + "\n3 1 0 " + std::to_string(np) + "\n" +
      tags4 + coords4 + "$EndNodes\n$Elements\n4 " + std::to_string(elem - 1) + " 1 " +
      std::to_string(elem - 1) + "\n3 1 4 " + std::to_string(t.nTets) + "\n" + tets4;
  for (int side = 1; side <= 3; side++)
    t.msh4 += "2 " + std::to_string(10 + side) + " 2 " + std::to_string(perSide[side]) + "\n" +
              tris4[side];
  t.msh4 += "$EndElements\n";
  Mesh_Free(mesh);
  return t;
}

// The caller owns the mesh and must give it to GmshMesh_Free. It is null when the read failed, and
// out then holds the messages.
struct tRead {
  tGmshMesh *mesh;
  std::string out;
};

// The capture takes a plain function and a void pointer, so the lambda may not capture anything;
// input and result travel through tIo.
tRead readText(const std::string &text, bool entitySides = false) {
  struct tIo {
    const std::string *text;
    tGmshOptions options;
    tGmshMesh *mesh;
  } io{&text, {entitySides}, nullptr};
  std::string out = Test_CaptureStdout(
      [](void *arg) {
        tIo *io = static_cast<tIo *>(arg);
        // The stream is opened for reading, so the text behind the const_cast is not written to.
        // Gmsh_Read leaves closing the stream to its caller.
        FILE *file = fmemopen(const_cast<char *>(io->text->data()), io->text->size(), "r");
        io->mesh = Gmsh_Read(file, "lattice.msh", &io->options);
        fclose(file);
      },
      &io);
  return tRead{io.mesh, out};
}

TEST(GmshRead, BothFormatsGiveTheSameArrays) {
  tLatticeText t = latticeText(6);
  tRead a = readText(t.msh2), b = readText(t.msh4);
  ASSERT_TRUE(a.mesh) << a.out;
  ASSERT_TRUE(b.mesh) << b.out;
  for (const tGmshMesh *m : {a.mesh, b.mesh}) {
    ASSERT_EQ(m->nNodes, t.xyz.size() / 3);
    EXPECT_TRUE(std::equal(t.xyz.begin(), t.xyz.end(), m->xyz));
    EXPECT_EQ(m->nTets, (uint32_t)t.nTets);
    EXPECT_EQ(m->nTris, (uint32_t)t.nTris);
    tMeshCheck c;
    ASSERT_TRUE(MeshCheck_Run(m, &c));
    EXPECT_EQ(MeshCheck_Total(&c), 0u);
  }
  // Nodes and tetrahedra stand in the same order in both texts, so their arrays must match element
  // by element.
  EXPECT_TRUE(std::equal(a.mesh->nodeTag, a.mesh->nodeTag + a.mesh->nNodes, b.mesh->nodeTag));
  EXPECT_TRUE(std::equal(a.mesh->tet, a.mesh->tet + 4 * a.mesh->nTets, b.mesh->tet));
  // The 4.1 triangles come grouped by side; as sets they are the same.
  std::multiset<std::array<uint32_t, 4>> triA, triB;
  // The side is the fourth number of each entry, so a triangle with the right corners on the wrong
  // side makes the sets differ.
  for (uint32_t i = 0; i < a.mesh->nTris; i++) {
    triA.insert({a.mesh->tri[3 * i], a.mesh->tri[3 * i + 1], a.mesh->tri[3 * i + 2],
                 (uint32_t)a.mesh->side[i]});
    triB.insert({b.mesh->tri[3 * i], b.mesh->tri[3 * i + 1], b.mesh->tri[3 * i + 2],
                 (uint32_t)b.mesh->side[i]});
  }
  EXPECT_EQ(triA, triB);
  // With -e the 2.2 triangles take their entity numbers 11 to 13 only where
  // they have no group: here they all have one.
  tRead e = readText(t.msh2, true);
  ASSERT_TRUE(e.mesh);
  EXPECT_TRUE(std::equal(a.mesh->side, a.mesh->side + a.mesh->nTris, e.mesh->side));
  for (tGmshMesh *m : {a.mesh, b.mesh, e.mesh}) GmshMesh_Free(m);
}

int arenasLeft;
// The count goes on falling below zero, so after the first refusal all later requests are refused
// too. With arenasLeft = 2 two calls are granted and the third gets null.
void *grantingAlloc(size_t size) { return arenasLeft-- > 0 ? malloc(size) : nullptr; }

// Refuses the k-th arena for k = 0, 1, ... until step succeeds; every
// failure must leave the pool's byte count where it was.
template <class Step>
void refuseEveryArena(const char *what, int minFailures, Step step) {
  bool succeeded = false;
  int failures = 0;
  // The bound ends the loop for a step that fails however much it is given; the check on succeeded
  // then reports it.
  for (int k = 0; k < 200 && !succeeded; k++) {
    SCOPED_TRACE(std::string(what) + " with " + std::to_string(k) + " arenas");
    // Taken anew in each round, so memory the test itself holds, such as the mesh being checked,
    // is part of the baseline.
    size_t before = Memory_UsedBytes();
    arenasLeft = k;
    Memory_SetSystem(grantingAlloc, free);
    std::string out;
    succeeded = step(&out);
    Memory_SetSystem(nullptr, nullptr);
    if (!succeeded) {
      failures++;
      EXPECT_NE(out.find("Error (Memory_Get): Not enough memory\n"), std::string::npos) << out;
      EXPECT_EQ(Memory_UsedBytes(), before);
    }
  }
  EXPECT_TRUE(succeeded) << what;
  // The loop stops at the first k that succeeds, so failures equals the number of arenas the step
  // needs. A minimum of 3 means it failed at k = 0, 1 and 2; without the minimum, a step that
  // takes no arena would pass untested.
  EXPECT_GE(failures, minFailures) << what;  // the points of failure were met
}

TEST(GmshRead, RefusedArenaAtEveryPoint) {
  tLatticeText t = latticeText(9);
  for (const std::string *text : {&t.msh2, &t.msh4}) {
    refuseEveryArena("Gmsh_Read", 3, [&](std::string *out) {
      tRead r = readText(*text);
      *out = r.out;
      if (!r.mesh) {
        // The search is case sensitive: the pool's own line has a capital N, so this lower-case
        // text must come from a message of the reader.
        EXPECT_NE(r.out.find("not enough memory"), std::string::npos) << r.out;
        return false;
      }
      EXPECT_EQ(r.mesh->nTets, (uint32_t)t.nTets);
      // Freed inside the step, so a successful round hands back its mesh while the allocator that
      // granted its arenas is still set.
      GmshMesh_Free(r.mesh);
      return true;
    });
  }
}

TEST(GmshRead, ChecksAndMeshBuilderWithARefusingPool) {
  // This mesh is read before any arena is refused and serves as input to both loops, so it is
  // freed at the very end.
  tLatticeText t = latticeText(9);
  tRead r = readText(t.msh4);
  ASSERT_TRUE(r.mesh);
  struct tIo {
    const tGmshMesh *in;
    bool checked;
    tMesh *mesh;
  } io{r.mesh, false, nullptr};
  refuseEveryArena("MeshCheck_Run", 1, [&](std::string *out) {
    *out = Test_CaptureStdout(
        [](void *arg) {
          tIo *io = static_cast<tIo *>(arg);
          tMeshCheck c;
          io->checked = MeshCheck_Run(io->in, &c);
        },
        &io);
    return io.checked;
  });
  // The builder must need at least two arenas, so it is also stopped with part of its work done.
  // Its input stays with the test, which frees it separately.
  refuseEveryArena("GmshMesh_ToMesh", 2, [&](std::string *out) {
    *out = Test_CaptureStdout(
        [](void *arg) {
          tIo *io = static_cast<tIo *>(arg);
          io->mesh = GmshMesh_ToMesh(io->in);
        },
        &io);
    tMesh *mesh = io.mesh;
    if (!mesh) return false;
    EXPECT_EQ(mesh->nVol, t.nTets);
    EXPECT_EQ(mesh->nSurf, t.nTris);
    EXPECT_EQ((uint32_t)mesh->nPoints, r.mesh->nNodes);
    Mesh_Free(mesh);
    return true;
  });
  GmshMesh_Free(r.mesh);
}

}  // namespace
