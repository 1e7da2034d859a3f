#!/usr/bin/env bash
# flowrun on box lattices of about 10^5 and 10^6 tetrahedra with rk4 for a
# few steps: prints the start-up time (mesh reading, solver set-up, dual
# mesh reading and coupling) and the seconds per tetrahedron per step of the
# whole step (inviscid rk4 step and viscous step), one core.
#
# Usage: [PHYSICS=legacy|sound|both] bench/flowrun_bench.sh [build-dir] [sizes...]
#   build-dir  release build to use (default build/release; built if needed)
#   sizes      lattice cubes along x,y,z as NXxNYZ (default 60x16 104x40:
#              92160 and 998400 tetrahedra)
#   PHYSICS    the physics of the runs (default legacy); both: each case in
#              the legacy and the sound physics, alternating twice, with the
#              ratios of the times per step
# The lattice spacing is 1/16, so centroids and boundary points are exact
# doubles and TetGen makes no flat slivers out of the lattice's coplanar
# points. Needs python3 and tetgen; the 10^6 case takes a few minutes in
# all (most of it TetGen and the text conversions).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(60x16 104x40)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 2 --target flowrun >/dev/null
flowrun=$(realpath "$build/bin/flowrun")
work=$(mktemp -d "${TMPDIR:-/tmp}/flowrun-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Writes case.grid, case.sol and the TetGen seed case.node of a lattice.
make_case() {
  python3 - "$1" "$2" <<'EOF'
import math, sys
nx, nyz = int(sys.argv[1]), int(sys.argv[2])
h = 1.0 / 16
n = (nx + 1, nyz + 1, nyz + 1)
def idx(i, j, k): return i + n[0] * (j + n[1] * k)
orders = [(0, 1, 2), (0, 2, 1), (1, 0, 2), (1, 2, 0), (2, 0, 1), (2, 1, 0)]
pts = [(i * h, j * h, k * h) for k in range(n[2]) for j in range(n[1]) for i in range(n[0])]
tets = []
for k in range(nyz):
    for j in range(nyz):
        for i in range(nx):
            for o in orders:
                c = [i, j, k]; t = [idx(*c)]
                for a in o[:2]:
                    c[a] += 1; t.append(idx(*c))
                t.append(idx(i + 1, j + 1, k + 1)); tets.append(t)
tris = []
def face(axis, at, side):
    u, v = [a for a in range(3) if a != axis]
    for b in range(n[v] - 1):
        for a in range(n[u] - 1):
            def p(da, db):
                c = [0, 0, 0]; c[axis] = at; c[u] = a + da; c[v] = b + db; return idx(*c)
            tris.append((p(0, 0), p(1, 0), p(1, 1), side)); tris.append((p(0, 0), p(0, 1), p(1, 1), side))
face(0, 0, 1); face(0, n[0] - 1, 2)
for axis in (1, 2):
    face(axis, 0, 3); face(axis, n[axis] - 1, 3)
L = nx * h
with open('case.grid', 'w') as g, open('case.sol', 'w') as s:
    g.write('%d\n%d\n%d\n' % (len(pts), len(tets), len(tris)))
    g.writelines('%.10g %.10g %.10g\n' % p for p in pts)
    s.write('%d\n1.4\n' % len(tets))
    for t in tets:
        g.write('%d %d %d %d\n' % tuple(x + 1 for x in t))
        x = sum(pts[q][0] for q in t) / 4; y = sum(pts[q][1] for q in t) / 4
        s.write('%.10g 0 0 0 %.10g\n' % (1 + 0.1 * math.sin(2 * math.pi * x / L),
                                         1 + 0.1 * math.cos(2 * math.pi * y / (nyz * h))))
    g.writelines('%d %d %d %d\n' % (a + 1, b + 1, c + 1, d) for a, b, c, d in tris)
seen = set(); seeds = []
for t in tris:
    for q in t[:3]:
        if q not in seen: seen.add(q); seeds.append(pts[q])
for t in tets:
    seeds.append(tuple(sum(pts[q][a] for q in t) * 0.25 for a in range(3)))
with open('case.node', 'w') as f:
    f.write('%d 3 0 0\n' % len(seeds))
    f.writelines('%d %.17g %.17g %.17g\n' % ((i + 1,) + p) for i, p in enumerate(seeds))
print(len(tets))
EOF
}

# TetGen's case.1.node/.1.ele as case.dmsh.
to_dmsh() {
  python3 - <<'EOF'
def rows(path):
    with open(path) as f:
        for line in f:
            line = line.split('#')[0].split()
            if line: yield line
nodes = rows('case.1.node'); n = int(next(nodes)[0])
elems = rows('case.1.ele'); m = int(next(elems)[0])
with open('case.dmsh', 'w') as out:
    out.write('%d\n%d\n' % (n, m))
    base = None
    for r in nodes:
        if base is None: base = int(r[0])
        out.write('%s %s %s\n' % (r[1], r[2], r[3]))
    for r in elems:
        out.write('%d %d %d %d\n' % tuple(int(x) - base + 1 for x in r[1:5]))
EOF
}

# Runs flowrun on case.ini, timing the start-up (until "Solving:") and every
# step (from one "Timestep" line to the next, which Solver_Step flushes as it
# starts); the seconds per step also go to the file named third.
time_run() {
  python3 - "$flowrun" "$1" "${2:-/dev/null}" <<'EOF'
import subprocess, sys, time
flowrun, ntet, record = sys.argv[1], int(sys.argv[2]), sys.argv[3]
t0 = time.monotonic()
p = subprocess.Popen([flowrun, 'case.ini'], stdout=subprocess.PIPE)
text = b''; solving = None; starts = []
while True:
    chunk = p.stdout.read1(65536)
    if not chunk: break
    now = time.monotonic()
    before = text.count(b'Timestep ')
    text += chunk
    if solving is None and b'Solving:\n' in text: solving = now
    starts += [now] * (text.count(b'Timestep ') - before)
p.wait()
end = time.monotonic()
if p.returncode != 0 or solving is None or len(starts) < 3:
    sys.exit('flowrun failed (exit %d)' % p.returncode)
per = (starts[-1] - starts[0]) / (len(starts) - 1)
print('  start-up (read, set up, read and couple the dual mesh): %.2f s' % (solving - t0))
print('  %d steps, %.3f s per step, %.3g s per tetrahedron per step' % (len(starts), per, per / ntet))
print('  whole run %.2f s (the final save included)' % (end - t0))
with open(record, 'a') as f:
    f.write('%.6g\n' % per)
EOF
}

# case.ini in the physics given.
write_config() {
  cat > case.ini <<'EOF'
case.grid 0 case.dmsh 0 case.sol 0.001 0.001 case.out - - - 0.06 - rk4
1 1 inlet physical 1 0.1 0 0 1
EOF
  echo "physics $1" >> case.ini
}

for size in "${sizes[@]}"; do
  nx=${size%x*}
  nyz=${size#*x}
  dir="$work/$size"
  mkdir -p "$dir"
  cd "$dir"
  start=$SECONDS
  ntet=$(make_case "$nx" "$nyz")
  tetgen -Q case.node >/dev/null
  to_dmsh
  prep=$((SECONDS - start))
  # Six steps or so: dt is about 0.17 h for this gas, h = 1/16 (the sound
  # physics' step is some 0.6 of it).
  echo "lattice ${nx} x ${nyz} x ${nyz} cubes: ${ntet} tetrahedra (case made in ${prep} s)"
  case ${PHYSICS:-legacy} in
    both)
      for round in 1 2; do
        for physics in legacy sound; do
          echo " $physics physics, round $round:"
          write_config "$physics"
          time_run "$ntet" "$physics.times"
        done
      done
      paste legacy.times sound.times |
        awk '{printf "  sound / legacy seconds per step: %.2f\n", $2 / $1}'
      ;;
    *)
      write_config "${PHYSICS:-legacy}"
      time_run "$ntet"
      ;;
  esac
  cd - >/dev/null
done
