#!/usr/bin/env bash
# The sound physics' viscous step on unstructured meshes, measured with the
# programs of the chain (figures in docs/physics.md):
#   shear     the shear mode u = 0.01 sin(pi y) sin(pi z) of a no-slip Gmsh
#             duct 4 x 1 x 1 (mu 0.05) at lc 1/8, 1/12, 1/16: its decay rate
#             over the physical one (shearmode decay over t 0..0.5)
#   limits    the explicit viscous limit over the inviscid step on a Gmsh duct
#             2 x 1 x 1 at lc 1/16 by both TetGen routes (seedout + tetgen -Q,
#             facetout + tetgen -pYQ): the first step with mu 0.05 and
#             k/c_v 0.07 over the first step without them
#   implicit  a flat plate 1 long graded towards the wall (first cell 1e-4,
#             Mach 0.3, mu 3e-3): the explicit limit and the inviscid step,
#             and the wall-clock time to t = 0.002 from the impulsive start
#             with 'viscous explicit' and 'viscous implicit', alternating,
#             with their ratio (the time to any steady state, which both
#             reach in the same physical time) and the difference of the two
#             solutions then (a transient: backward Euler's error at steps of
#             16 explicit limits)
#   steady    a flat plate 1 long graded towards the wall (first cell 1e-4,
#             1296 tetrahedra, Mach 0.3, mu 3e-3) marched to its steady state
#             ('converge 4') with local time steps, the viscous step explicit
#             and implicit, alternating: the explicit limit and the inviscid
#             step, the wall-clock time and the steps of each, their ratio,
#             and the largest difference of the two steady states
#   plate     the laminar flat plate at Re_x 10^4 to 10^5 (1 long, Mach 0.3,
#             mu 3e-6, first cell 1e-4, 5184 tetrahedra) marched towards its
#             steady state with local time steps and the implicit viscous
#             step ('converge 4', bounded by the pseudo time 0.65: some 60,000
#             steps, 40 minutes on 4 threads), against Blasius: the skin
#             friction over x 0.1..1 and the profiles at x 0.3 and 0.6
#             (plateprobe)
#
# Usage: bench/viscous_bench.sh [shear] [limits] [implicit] [steady] [plate]
#        (none: all five) [--threads N] [--reps R]
# Not a test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
threads=4 reps=2 parts=()
while [ $# -gt 0 ]; do
  case $1 in
    shear|limits|implicit|steady|plate) parts+=("$1") ;;
    --threads) threads=$2; shift ;;
    --reps) reps=$2; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
  esac
  shift
done
[ ${#parts[@]} -gt 0 ] || parts=(shear limits implicit steady plate)

cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j 4 --target programs shearmode >/dev/null
bin=$root/build/release/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/viscous-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# duct DIR L LC: a Gmsh duct L x 1 x 1 (walls) as DIR/duct.grid.
duct() {
  mkdir -p "$1"
  cat >"$1/duct.geo" <<EOF
lc = $3;
Point(1) = {0, 0, 0, lc}; Point(2) = {$2, 0, 0, lc};
Point(3) = {$2, 1, 0, lc}; Point(4) = {0, 1, 0, lc};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 1};
Curve Loop(1) = {1, 2, 3, 4}; Plane Surface(1) = {1};
out[] = Extrude {0, 0, 1} { Surface{1}; };
Physical Surface("walls", 1) = {1, out[0], out[2], out[3], out[4], out[5]};
Physical Volume("gas", 1) = {out[1]};
EOF
  (cd "$1" && gmsh -3 duct.geo -format msh22 -o duct.msh >/dev/null && "$bin/gmshimport" duct.msh duct.grid >/dev/null)
}

# dual DIR STEM GRID ROUTE: the dual mesh DIR/STEM.dmsh by route seed or facet.
dual() {
  (cd "$1"
   if [ "$4" = seed ]; then
     "$bin/seedout" "$3" "$2.node" -n >/dev/null || [ $? -le 1 ]
     tetgen -Q "$2.node" >/dev/null
   else
     "$bin/facetout" "$3" "$2.poly" -n >/dev/null || [ $? -le 1 ]
     tetgen -pYQ "$2.poly" >/dev/null
   fi
   "$bin/tetimport" "$2.1.node" "$2.1.ele" "$2.raw.dmsh" -n >/dev/null || [ $? -le 1 ]
   "$bin/dualtrim" "$3" "$2.raw.dmsh" "$2.dmsh" x -n >/dev/null || [ $? -le 1 ])
}

# ini GRID DMSH INITIAL RMI HEAT SOL TIME SNAP SIDES OPTIONS: a configuration.
ini() {
  printf '%s 0 %s\n%s\n%s %s\n%s - -\n- %s %s euler\n%s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "$9"
  shift 9
  for line in "$@"; do echo "$line"; done
}

first_step() { grep -m 2 '^Timestep' "$1" | tail -1 | sed 's/Timestep \([^,]*\),.*/\1/'; }

# alternate DIR A B: runs DIR/A.ini and DIR/B.ini by turns, reps times
# each, their wall-clock seconds into the arrays et (A) and it (B).
alternate() {
  et=() it=()
  for r in $(seq 1 "$reps"); do
    for v in "$2" "$3"; do
      start=$(date +%s.%N)
      (cd "$1" && "$bin/flowrun" $v.ini -j "$threads" >$v.log)
      t=$(python3 -c "import time; print('%.2f' % (time.time() - $start))")
      if [ $v = "$2" ]; then et+=("$t"); else it+=("$t"); fi
    done
  done
}

shear() {
  echo "Shear mode of a Gmsh duct 4 x 1 x 1, mu 0.05: decay rate over the physical one"
  for inv in 8 12 16; do
    d=$work/shear$inv
    duct "$d" 4 "$(python3 -c "print(1 / $inv)")"
    (cd "$d" && "$bin/shearmode" init duct.grid duct0.sol 0.01 >/dev/null)
    dual "$d" duct duct.grid seed
    ini duct.grid duct.dmsh "2 duct0.sol" 0.05 0 duct.sol 0.5 0.05 0 "physics sound" >"$d/duct.ini"
    (cd "$d" && "$bin/flowrun" duct.ini -j "$threads" >flowrun.log)
    cells=$(grep -m 1 -o '[0-9]* volume elements' "$d/flowrun.log" | cut -d' ' -f1)
    rate=$(cd "$d" && "$bin/shearmode" decay duct.grid 1 0.05 duct.sol 0.05 10 decay.dat |
           sed -n 's/.*\(Decay rate: .*\)/\1/p')
    echo "  lc 1/$inv ($cells tetrahedra): $rate"
  done
}

limits() {
  echo "Explicit viscous limit over the inviscid step, Gmsh duct 2 x 1 x 1 at lc 1/16 (mu 0.05, k/c_v 0.07)"
  d=$work/limits
  duct "$d" 2 0.0625
  for route in seed facet; do
    dual "$d" "$route" duct.grid "$route"
    for k in 0 1; do
      if [ $k = 1 ]; then coeff="0.05 0.07"; else coeff="0 0"; fi
      ini duct.grid "$route.dmsh" "1 1 0 0 0 1 1.4" $coeff x.sol 0.01 - 0 "physics sound" >"$d/$route$k.ini"
      (cd "$d" && "$bin/flowrun" "$route$k.ini" -j "$threads" >"$route$k.log")
    done
    v=$(first_step "$d/${route}1.log") i=$(first_step "$d/${route}0.log")
    echo "  $route route: time step $v with the coefficients, $i without: $(python3 -c "print('%.3g' % ($v / $i))")"
  done
}

implicit() {
  d=$work/implicit
  mkdir -p "$d"
  (cd "$d" && gmsh -3 "$root/examples/plate/plate.geo" -setnumber L 1 -setnumber H 0.4 -setnumber wall 1e-4 \
     -format msh22 -o plate.msh >/dev/null && "$bin/gmshimport" plate.msh plate.grid >/dev/null)
  dual "$d" plate plate.grid facet
  state="1 0.3 0 0 0.714285714285714 1.4"
  sides=("1 inlet fixed 1 0.3 0 0 0.714285714285714" "2 outlet physical 1 0.3 0 0 0.714285714285714"
         "3 outlet physical 1 0.3 0 0 0.714285714285714" "4 symmetry" "6 symmetry")
  ini plate.grid plate.dmsh "1 $state" 3e-3 5.8333e-3 e.sol 0.002 - 5 "${sides[@]}" "physics sound" >"$d/e.ini"
  ini plate.grid plate.dmsh "1 $state" 3e-3 5.8333e-3 i.sol 0.002 - 5 "${sides[@]}" "physics sound" \
    "viscous implicit" >"$d/i.ini"
  ini plate.grid plate.dmsh "1 $state" 0 0 n.sol 1e-4 - 5 "${sides[@]}" "physics sound" >"$d/n.ini"
  (cd "$d" && "$bin/flowrun" n.ini -j "$threads" >n.log)
  alternate "$d" e i
  ev=$(first_step "$d/e.log") iv=$(first_step "$d/n.log")
  echo "Graded plate (first cell 1e-4, $(grep -c '^Timestep' "$d/e.log") explicit and $(grep -c '^Timestep' "$d/i.log") implicit steps to t = 0.002)"
  echo "  explicit viscous limit $ev, inviscid step $iv: $(python3 -c "print('1/%.1f' % ($iv / $ev))")"
  python3 - "$d" "${et[*]}" "${it[*]}" <<'EOF'
import statistics, sys
d, e, i = sys.argv[1], list(map(float, sys.argv[2].split())), list(map(float, sys.argv[3].split()))
print("  wall clock: explicit %s s, implicit %s s; explicit / implicit %.2f (median)" %
      (" ".join("%.1f" % x for x in e), " ".join("%.1f" % x for x in i), statistics.median(e) / statistics.median(i)))
def sol(name):
    lines = open(d + "/" + name).read().split("\n")
    return [list(map(float, l.split())) for l in lines[2:2 + int(lines[0])]]
a, b = sol("e.sol"), sol("i.sol")
du = max(abs(x[1] - y[1]) for x, y in zip(a, b)); change = max(abs(x[1] - 0.3) for x in a)
print("  at t = 0.002 the velocities differ by %.3g at most, where the flow changed by up to %.3g" % (du, change))
EOF
}

# platemesh DIR ARGS...: examples/plate/plate.geo meshed with the gmsh
# arguments, its dual by the facetout route, as DIR/plate.grid and .dmsh.
platemesh() {
  local d=$1
  shift
  mkdir -p "$d"
  (cd "$d" && gmsh -3 "$root/examples/plate/plate.geo" "$@" -format msh22 -o plate.msh >/dev/null &&
     "$bin/gmshimport" plate.msh plate.grid >/dev/null)
  dual "$d" plate plate.grid facet
}

free="1 0.3 0 0 0.714285714285714"
plateSides=("1 inlet fixed $free" "2 outlet physical $free" "3 outlet physical $free" "4 symmetry" "6 symmetry")

steady() {
  d=$work/steady
  platemesh "$d" -setnumber L 1 -setnumber H 0.4 -setnumber wall 1e-4 -setnumber n 0.5
  ini plate.grid plate.dmsh "1 $free 1.4" 3e-3 5.8333e-3 e.sol 1e-5 - 5 "${plateSides[@]}" "physics sound" >"$d/e.ini"
  ini plate.grid plate.dmsh "1 $free 1.4" 0 0 n.sol 1e-4 - 5 "${plateSides[@]}" "physics sound" >"$d/n.ini"
  for v in el il; do
    opts=("physics sound" "timestep local")
    [ $v = il ] && opts+=("viscous implicit")
    # The stopping time (the smallest cells' pseudo time) bounds a run
    # that does not get there.
    ini plate.grid plate.dmsh "1 $free 1.4" 3e-3 5.8333e-3 $v.sol 1 - 5 "${plateSides[@]}" "${opts[@]}" \
      "converge 4" >"$d/$v.ini"
  done
  (cd "$d" && "$bin/flowrun" e.ini >e.log && "$bin/flowrun" n.ini >n.log)
  ev=$(first_step "$d/e.log") iv=$(first_step "$d/n.log")
  echo "Graded plate 1 long (first cell 1e-4, mu 3e-3, Re_L 100), to a residual drop of 4 orders (pseudo time 1 at most), local steps"
  echo "  explicit viscous limit $ev, inviscid step $iv: $(python3 -c "print('1/%.1f' % ($iv / $ev))")"
  alternate "$d" el il
  python3 - "$d" "${et[*]}" "${it[*]}" <<'EOF'
import statistics, sys
def sol(path):
    lines = open(path).read().split("\n")
    return [list(map(float, l.split())) for l in lines[2:2 + int(lines[0])]]
d, e, i = sys.argv[1], list(map(float, sys.argv[2].split())), list(map(float, sys.argv[3].split()))
steps = [sum(1 for l in open(d + "/%s.log" % v) if l.startswith("Timestep")) for v in ("el", "il")]
for v, name in (("el", "explicit"), ("il", "implicit")):
    t = sum(float(l.split()[1].rstrip(",")) for l in open(d + "/%s.log" % v) if l.startswith("Timestep"))
    print("  %s stopped by %s" % (name, "the pseudo time 1 (not there)" if t > 1 - 1e-9 else "the residual drop"))
print("  explicit: %s s, %d steps; implicit: %s s, %d steps; explicit / implicit %.2f (median)" %
      (" ".join("%.1f" % x for x in e), steps[0], " ".join("%.1f" % x for x in i), steps[1],
       statistics.median(e) / statistics.median(i)))
a, b = sol(d + "/el.sol"), sol(d + "/il.sol")
du = max(abs(x[k] - y[k]) for x, y in zip(a, b) for k in (1, 2, 3)) / 0.3
dp = max(abs(x[4] / y[4] - 1) for x, y in zip(a, b))
print("  the steady states differ by %.3g of U in velocity, %.3g in pressure" % (du, dp))
EOF
}

plate() {
  d=$work/plate
  platemesh "$d" -setnumber L 1 -setnumber H 0.15 -setnumber wall 1e-4
  ini plate.grid plate.dmsh "1 $free 1.4" 3e-6 5.8333e-6 plate.sol 0.65 - 5 "${plateSides[@]}" \
    "physics sound" "timestep local" "viscous implicit" "converge 4" >"$d/plate.ini"
  start=$(date +%s)
  (cd "$d" && "$bin/flowrun" plate.ini -j "$threads" >flowrun.log)
  echo "Flat plate, Re_x = 10^5 x, $(grep -m 1 -o '[0-9]* volume elements' "$d/flowrun.log"), to a residual drop of 4 orders or pseudo time 0.65:" \
       "$(grep -c '^Timestep' "$d/flowrun.log") steps, $(($(date +%s) - start)) s"
  (cd "$d" && "$bin/plateprobe" friction plate.grid plate.sol 0.3 1 3e-6 0.1 1 9 friction.dat |
     sed -n "s/.*\(Skin friction.*\)/  \1/p")
  awk '!/^#/ {printf "    Re_x %7.0f: %.3f (U_e/U %.3f)\n", $2, $5, $6}' "$d/friction.dat"
  for x in 0.3 0.6; do
    (cd "$d" && "$bin/plateprobe" profile plate.grid plate.sol 0.3 1 3e-6 $x profile$x.dat |
       sed -n "s/.*\(Velocity profile.*\)/  x = $x: \1/p")
  done
}

for p in "${parts[@]}"; do "$p"; done
