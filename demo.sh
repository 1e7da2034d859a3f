#!/usr/bin/env bash
# The main job: sets up, builds and runs the whole tool chain on a Sod shock
# tube in a generated channel, in first and in second order (the option
# 'order 2'), then plots the centre-line density of both against the exact
# solution and the convergence history; then a viscous case, the
# decaying shear mode in a no-slip duct, whose amplitude it plots against the
# analytic decay; then a steady case, the Mach 2 ramp with cells 4 times
# smaller at its foot, marched to a residual drop of 6 orders with global
# and with local time steps, whose residual histories (every equation) it
# plots. All run in the sound physics.
#
#   ./demo.sh [N[xM]] [outdir]
#
# N lattice points along the channel (x from -3 to 3), M across it (y and z
# from 0 to 0.1; even, because axisprobe samples the centre row y = 0.05).
# Default 301x2 (1800 tetrahedra, about a second of solver time), written
# into out/. Larger runs: ./demo.sh 1201 big, ./demo.sh 401x4 wide.
#
# Environment: DEMO_SKIP_SETUP=1 skips scripts/setup.sh (no apt-get);
# FLOWCHAIN_BIN_DIR=dir takes the programs from dir instead of building
# build/release (the tests run the demo so on the binaries they test).
#
# The chain, in the output folder:
#   boxgrid -> channel.grid + sod.sol (the two-state initial condition)
#   seedout -> channel.node;  tetgen -> channel.1.node/.ele
#   tetimport -> channel.raw.dmsh;  dualtrim -> channel.dmsh
#   flowrun channel.ini -> channel.sol, snapshots, channel.conv, channel.stat
#   zonedump -> channel.plt;  bbdump -> channel.ini.mesh + .bb files
#   axisprobe -> channel*.mpl;  sodexact -> exact.dat, cells.dat, L1 error
#   flowrun2 channel2.ini (order 2) -> channel2.sol, channel2.stat
#   axisprobe2 -> channel2*.mpl;  sodexact2 -> cells2.dat, its L1 error
#   ductmesh: boxgrid, shearmode init, seedout, tetgen, tetimport, dualtrim
#     -> duct.grid, duct0.sol, duct.dmsh (a 16 x 8 x 8 duct, x 0..4)
#   ductflow, ductlegacy: flowrun duct.ini (sound), ductlegacy.ini (legacy)
#   ductdecay: shearmode decay -> decay.dat, decaylegacy.dat, the rates
#   rampmesh: gmsh, gmshimport, facetout, tetgen, tetimport, dualtrim
#     -> ramp.grid, ramp.dmsh (examples/ramp/rampfoot.geo, cells 0.1 and 0.025)
#   rampglobal, ramplocal: flowrun rampglobal.ini, ramplocal.ini (timestep
#     global, local; converge 6) -> ramp*.conv (residuals per equation), ramp*.stat
#   gnuplot -> density.png, convergence.png, decay.png, steady.png
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
final_time=1          # the shock reaches x = 1.75, the rarefaction head x = -1.18
snapshot_step=0.25

usage() {
  echo "Usage: ./demo.sh [N[xM]] [outdir]   (default: ./demo.sh 301x2 out)"
  echo "  N points along the channel (3 or more), M across it (even, 2 or more)"
}

size=${1:-301x2}
case $size in -h|--help) usage; exit 0 ;; esac
if [[ ! $size =~ ^([0-9]{1,6})(x([0-9]{1,4}))?$ ]]; then
  echo "Error: size must be N or NxM with whole numbers, got '$size'"
  usage
  exit 1
fi
n=$((10#${BASH_REMATCH[1]}))
m=$((10#${BASH_REMATCH[3]:-2}))
if [ "$n" -lt 3 ] || [ "$m" -lt 2 ] || [ $((m % 2)) -ne 0 ]; then
  echo "Error: need N >= 3 and an even M >= 2, got N=$n M=$m"
  usage
  exit 1
fi
tets=$((6 * (n - 1) * (m - 1) * (m - 1)))
if [ "$tets" -gt 20000000 ]; then
  echo "Error: a ${n}x${m} lattice has $tets tetrahedra; keep it below 20000000"
  exit 1
fi
if [ $# -gt 2 ]; then
  usage
  exit 1
fi

out=${2:-$root/out}
mkdir -p "$out"
out=$(cd "$out" && pwd)
logs=$out/logs
mkdir -p "$logs"

stage_no=0

now_us() {
  local t=${EPOCHREALTIME:-}
  [ -n "$t" ] || t=$(date +%s%6N)
  t=${t//[!0-9]/}
  echo $((10#$t))
}

# stage NAME COMMAND...: runs COMMAND in the output folder with its console
# output in logs/NN-NAME.log and prints one line with the time it took.
# Programs that wait for Enter get an empty standard input.
stage() {
  local name=$1
  shift
  stage_no=$((stage_no + 1))
  local log
  log=$(printf '%s/%02d-%s.log' "$logs" "$stage_no" "$name")
  printf '%2d  %-10s ' "$stage_no" "$name"
  local start status=0
  start=$(now_us)
  (cd "$out" && "$@") >"$log" 2>&1 </dev/null || status=$?
  local us=$(($(now_us) - start))
  printf '%4d.%02d s' $((us / 1000000)) $((us % 1000000 / 10000))
  if [ "$status" -ne 0 ]; then
    printf '  FAILED (exit status %d)\n' "$status"
    fail_with_log "$name" "$log"
  fi
}

# Ends the stage line with its note.
done_stage() {
  printf '  %s\n' "$1"
}

fail_with_log() {
  echo "The main job stopped at stage '$1'. Last lines of $2:"
  tail -n 20 "$2" | tr '\r\b' '\n ' | grep -v '^ *$' | tail -n 12 | sed 's/^/  | /'
  exit 1
}

# need STAGE FILE...: every file must exist and be non-empty.
need() {
  local name=$1 f
  shift
  for f in "$@"; do
    if [ ! -s "$out/$f" ]; then
      printf '  FAILED (%s missing or empty)\n' "$f"
      fail_with_log "$name" "$(ls "$logs"/*-"$name".log)"
    fi
  done
}

require_tool() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "Error: '$1' is not installed; run scripts/setup.sh (Debian package $2)"
    exit 1
  fi
}

write_config() {
  cat >"$out/channel.ini" <<EOF
* flowrun configuration of the main job: Sod's shock tube in the channel
* x -3..3, y and z 0..0.1 on a ${n} x ${m} x ${m} lattice. Gas at rest, rho 1,
* p 1 for x < 0 and rho 0.125, p 0.1 for x > 0 (from sod.sol); inviscid
* (rmi = heat.cond = 0). Until t = ${final_time} the waves stay inside the channel.
channel.grid     * solver mesh
0                * keep the dual mesh as read (dualtrim has cleaned it)
channel.dmsh     * dual mesh
0                * the initial state is a .sol file
sod.sol          * initial solution: the two states of the shock tube
0                * rmi: dynamic viscosity
0                * heat.cond: heat-conduction coefficient
channel.sol      * output solution
channel.conv     * convergence history: time and L^infty residual per step
channel.stat     * statistics
-                * no L^infty stopping value
${final_time}                * stop at this physical time
${snapshot_step}             * numbered snapshots channel.sol<time> every ${snapshot_step} s
rk4              * integrator
2                * inlet/outlet sides
1 inlet physical 1 0 0 0 1         * x = -3: the left state
2 outlet physical 0.125 0 0 0 0.1  * x = 3: the right state; side 3 stays a wall
physics sound    * the option block: the sound physics (stable time step)
EOF
}

# The same run in second order: the option block takes 'order 2' as well;
# the final solution and the statistics only.
write_config2() {
  sed -e 's/^channel\.sol /channel2.sol /' -e 's/^channel\.stat /channel2.stat /' \
    -e 's/^channel\.conv .*/-                * no convergence history/' \
    -e "s/^${snapshot_step} .*/-                * no numbered snapshots/" \
    "$out/channel.ini" >"$out/channel2.ini"
  echo "order 2          * second order in space (limited linear reconstruction)" \
    >>"$out/channel2.ini"
}

duct_rmi=0.05        # the viscous case's dynamic viscosity (rho = 1)
duct_time=0.5
duct_step=0.05

# The viscous case: u = 0.01 sin(pi y) sin(pi z) along a duct of section
# 1 x 1 with no-slip walls (closed at its ends), in the physics given.
write_duct_config() {
  cat >"$out/$1.ini" <<EOF
* flowrun configuration of the main job's viscous case: a shear mode in the
* duct x 0..4, y and z 0..1 (16 x 8 x 8 lattice cubes), no-slip walls all
* round; its amplitude decays as exp(-2 pi^2 rmi t) for rho = 1.
duct.grid        * solver mesh
0                * keep the dual mesh as read
duct.dmsh        * dual mesh
0                * the initial state is a .sol file
duct0.sol        * initial solution: the shear mode (shearmode init)
${duct_rmi}             * rmi: dynamic viscosity
0                * heat.cond
$1.sol           * output solution; snapshots $1.sol<time>
-                * no convergence file
-                * no statistics
-                * no L^infty stopping value
${duct_time}              * stop at this physical time
${duct_step}             * snapshots every ${duct_step} s
euler            * integrator
0                * no inlets or outlets: every side is a wall
physics $2
EOF
}

ramp_lc=0.1          # the steady case's cell size away from the ramp's foot (a quarter at it)
ramp_drop=6          # its residual drop, in orders of magnitude

# The steady case: the ramp of examples/ramp (inlet side 1, outlet side 2,
# the rest slip walls), inviscid, first order, to a residual drop of
# ramp_drop orders with time steps of kind $2 ("global" or "local").
write_ramp_config() {
  cat >"$out/$1.ini" <<EOF
* flowrun configuration of the main job's steady case: Mach 2 over a 10
* degree ramp (rampfoot.geo: cells 4 times smaller at the foot), inviscid,
* marched until every equation's residual fell by ${ramp_drop} orders.
ramp.grid        * solver mesh
0                * keep the dual mesh as read
ramp.dmsh        * dual mesh
1                * a uniform initial state follows
1.4 2 0 0 1 1.4  * the free stream: Mach 2 (rho, v1, v2, v3, p, kappa)
0                * rmi: inviscid
0                * heat.cond
$1.sol           * output solution
$1.conv          * convergence history: time, L^infty, the residual of each equation
$1.stat          * statistics (ending with the stop that ended the run)
-                * no L^infty stopping value
1000             * a bound on the (pseudo) time; the residual drop stops the run
-                * no snapshots
ec               * integrator
2                * inlet/outlet sides
1 inlet fixed 1.4 2 0 0 1        * the free stream
2 outlet physical 1.4 2 0 0 1    * sides 3, 4, 5 stay slip walls
physics sound
timestep $2
converge ${ramp_drop}
EOF
}

ramp_mesh() {
  local status=0
  cp "$root/examples/ramp/rampfoot.geo" . || return 1
  gmsh -3 rampfoot.geo -setnumber lc "$ramp_lc" -format msh22 -o ramp.msh || return 1
  "$bin/gmshimport" ramp.msh ramp.grid || return 1
  "$bin/facetout" ramp.grid ramp.poly </dev/null || return 1
  tetgen -pYQ ramp.poly || return 1
  "$bin/tetimport" ramp.1.node ramp.1.ele ramp.raw.dmsh -n </dev/null || status=$?
  [ "$status" -eq 1 ] || return 1
  "$bin/dualtrim" ramp.grid ramp.raw.dmsh ramp.dmsh </dev/null
}

# The duct's grid, initial state and dual mesh.
duct_mesh() {
  local status=0
  "$bin/boxgrid" duct.grid 17 9 -box 0 4 0 1 0 1 || return 1
  "$bin/shearmode" init duct.grid duct0.sol 0.01 || return 1
  "$bin/seedout" duct.grid duct.node -n </dev/null || status=$?
  [ "$status" -le 1 ] || return 1
  tetgen -Q duct.node || return 1
  status=0
  "$bin/tetimport" duct.1.node duct.1.ele duct.raw.dmsh -n </dev/null || status=$?
  [ "$status" -eq 1 ] || return 1
  status=0
  "$bin/dualtrim" duct.grid duct.raw.dmsh duct.dmsh x -n </dev/null || status=$?
  [ "$status" -eq 1 ]
}

duct_decay() {
  local count
  count=$(awk -v t="$duct_time" -v s="$duct_step" 'BEGIN { printf "%d", t / s + 0.5 }')
  "$bin/shearmode" decay duct.grid 1 "$duct_rmi" duct.sol "$duct_step" "$count" decay.dat &&
    "$bin/shearmode" decay duct.grid 1 "$duct_rmi" ductlegacy.sol "$duct_step" "$count" \
      decaylegacy.dat
}

# Every program (the target "programs", so that build/release/bin holds them
# all, as the README says) and the demo's sodexact and shearmode; the tests and benchmarks
# are test.sh's.
build_programs() {
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build "$root/build/release" -j "$(nproc)" --target programs sodexact shearmode
}

# In the output folder, after sodexact (l1 and waves are set by then).
draw_plots() {
  gnuplot -e "lattice='${n} x ${m} x ${m}'; tfinal='$final_time'; l1='$l1'; l1b='$l1b'; $waves" \
    "$root/demo/density.gp" &&
    gnuplot "$root/demo/convergence.gp" &&
    gnuplot -e "rmi='$duct_rmi'; ratio='$duct_ratio'; legacy='$legacy_ratio'" \
      "$root/demo/decay.gp" &&
    gnuplot -e "drop='$ramp_drop'; cells='$ramp_cells'" "$root/demo/steady.gp"
}

# Old results must not pass for new ones.
clear_outputs() {
  (cd "$out" && rm -f channel.grid sod.sol channel.node channel.1.* channel.raw.dmsh \
    channel.dmsh channel.ini channel.ini*.bb channel.ini.mesh channel.sol channel.sol[0-9]* \
    channel.conv channel.stat channel.plt channel.mpl channellines.mpl \
    channelcentreline.mpl exact.dat cells.dat density.png convergence.png \
    channel2.ini channel2.sol channel2.stat channel2.mpl channel2lines.mpl \
    channel2centreline.mpl exact2.dat cells2.dat \
    duct.grid duct0.sol duct.node duct.1.* duct.raw.dmsh duct.dmsh duct.ini ductlegacy.ini \
    duct.sol duct.sol[0-9]* ductlegacy.sol ductlegacy.sol[0-9]* decay.dat decaylegacy.dat \
    decay.png rampfoot.geo ramp.msh ramp.grid ramp.sides ramp.poly ramp.1.* ramp.raw.dmsh \
    ramp.dmsh rampglobal.* ramplocal.* steady.png "Removed tetrahedrons.tmp" logs/*.log)
}

echo "Main job: Sod shock tube on a ${n} x ${m} x ${m} lattice ($tets tetrahedra)," \
  "t = ${final_time} s; a shear mode decaying in a viscous duct (6144 tetrahedra)"
echo "Output folder: $out"
job_start=$(now_us)
clear_outputs

if [ "${DEMO_SKIP_SETUP:-0}" != 1 ]; then
  stage setup "$root/scripts/setup.sh"
  done_stage "packages present (scripts/setup.sh)"
fi
if [ -n "${FLOWCHAIN_BIN_DIR:-}" ]; then
  bin=$FLOWCHAIN_BIN_DIR
else
  bin=$root/build/release/bin
  stage build build_programs
  done_stage "build/release (Release)"
fi
require_tool tetgen tetgen
require_tool gnuplot gnuplot-nox
write_config
write_config2

stage boxgrid "$bin/boxgrid" channel.grid "$n" "$m" -sol sod.sol 1 0 1 0.125 0 0.1 1.4 0
need boxgrid channel.grid sod.sol
done_stage "channel.grid ($tets tetrahedra), sod.sol (left rho 1 p 1 | right rho 0.125 p 0.1)"

stage seedout "$bin/seedout" channel.grid channel.node
need seedout channel.node
done_stage "channel.node ($(awk '!/^#/ {print $1; exit}' "$out/channel.node") points)"

stage tetgen tetgen -Q channel.node
need tetgen channel.1.node channel.1.ele
dual_tets=$(awk '{print $1; exit}' "$out/channel.1.ele")
done_stage "channel.1.node, channel.1.ele ($dual_tets dual tetrahedra)"

stage tetimport "$bin/tetimport" channel.1.node channel.1.ele channel.raw.dmsh
need tetimport channel.raw.dmsh
done_stage "channel.raw.dmsh"

stage dualtrim "$bin/dualtrim" channel.grid channel.raw.dmsh channel.dmsh
need dualtrim channel.dmsh
done_stage "channel.dmsh (dual mesh without outer tetrahedra)"

stage flowrun "$bin/flowrun" channel.ini
need flowrun channel.sol "channel.sol$final_time" channel.conv channel.stat
steps=$(wc -l <"$out/channel.conv")
done_stage "channel.sol, snapshots every ${snapshot_step} s, $steps steps"

stage zonedump "$bin/zonedump" channel.ini channel.plt
need zonedump channel.plt
done_stage "channel.plt (Tecplot)"

stage bbdump "$bin/bbdump" channel.ini
need bbdump channel.ini.mesh channel.inirho.bb channel.iniv1.bb channel.iniv2.bb \
  channel.iniv3.bb channel.inip.bb
done_stage "channel.ini.mesh + 5 .bb files (Medit)"

stage axisprobe "$bin/axisprobe" channel.grid channel.sol channel.mpl "$n" "$m"
need axisprobe channel.mpl channellines.mpl channelcentreline.mpl
done_stage "channel.mpl, channellines.mpl, channelcentreline.mpl (Maple)"

stage sodexact "$bin/sodexact" channelcentreline.mpl "$final_time" exact.dat cells.dat
need sodexact exact.dat cells.dat
sodlog=$(ls "$logs"/*-sodexact.log)
l1=$(sed -n 's/^L1 density error: //p' "$sodlog")
if [ -z "$l1" ]; then
  printf '  FAILED (no L1 density error in its output)\n'
  fail_with_log sodexact "$sodlog"
fi
done_stage "exact.dat, cells.dat, L1 density error $l1"

stage flowrun2 "$bin/flowrun" channel2.ini
need flowrun2 channel2.sol channel2.stat
fallbacks=$(sed -n 's/^Positivity fallbacks: //p' "$out/channel2.stat")
done_stage "channel2.sol (second order), positivity fallbacks: $fallbacks"

stage axisprobe2 "$bin/axisprobe" channel.grid channel2.sol channel2.mpl "$n" "$m"
need axisprobe2 channel2centreline.mpl
done_stage "channel2.mpl, channel2lines.mpl, channel2centreline.mpl"

stage sodexact2 "$bin/sodexact" channel2centreline.mpl "$final_time" exact2.dat cells2.dat
need sodexact2 cells2.dat
l1b=$(sed -n 's/^L1 density error: //p' "$(ls "$logs"/*-sodexact2.log)")
done_stage "cells2.dat, L1 density error $l1b (second order)"

stage ductmesh duct_mesh
need ductmesh duct.grid duct0.sol duct.dmsh
done_stage "duct.grid, duct0.sol (the shear mode), duct.dmsh"

write_duct_config duct sound
write_duct_config ductlegacy legacy
stage ductflow "$bin/flowrun" duct.ini
need ductflow duct.sol "duct.sol$duct_time"
done_stage "duct.sol, snapshots every ${duct_step} s (sound physics, rmi $duct_rmi)"

stage ductlegacy "$bin/flowrun" ductlegacy.ini
need ductlegacy ductlegacy.sol "ductlegacy.sol$duct_time"
done_stage "ductlegacy.sol, snapshots (legacy physics, for comparison)"

stage ductdecay duct_decay
need ductdecay decay.dat decaylegacy.dat
decaylog=$(ls "$logs"/*-ductdecay.log)
rate_line='.*Decay rate: computed \(.*\), analytic \(.*\), ratio \(.*\)$'
duct_rates=$(sed -n "s/$rate_line/\1 \2 \3/p" "$decaylog")
duct_ratio=$(echo "$duct_rates" | awk 'NR == 1 {print $3}')
legacy_ratio=$(echo "$duct_rates" | awk 'NR == 2 {print $3}')
if [ -z "$duct_ratio" ] || [ -z "$legacy_ratio" ]; then
  printf '  FAILED (no decay rates in its output)\n'
  fail_with_log ductdecay "$decaylog"
fi
done_stage "decay.dat, decaylegacy.dat: rate / analytic $duct_ratio (legacy $legacy_ratio)"

stage rampmesh ramp_mesh
need rampmesh ramp.grid ramp.dmsh
ramp_cells=$(awk 'NR == 2 {print $1; exit}' "$out/ramp.grid")
done_stage "ramp.grid ($ramp_cells tetrahedra, 4 times smaller at the foot), ramp.dmsh"

write_ramp_config rampglobal global
write_ramp_config ramplocal local
# The steps of a steady run and the stop that ended it, from its statistics.
ramp_steps() { sed -n 's/^Iterations: //p' "$out/$1.stat"; }
ramp_stop() { sed -n 's/^Stopped by: //p' "$out/$1.stat"; }
stage rampglobal "$bin/flowrun" rampglobal.ini
need rampglobal rampglobal.conv rampglobal.stat
global_steps=$(ramp_steps rampglobal)
done_stage "global time steps: $global_steps steps, stopped by $(ramp_stop rampglobal)"

stage ramplocal "$bin/flowrun" ramplocal.ini
need ramplocal ramplocal.conv ramplocal.stat
local_steps=$(ramp_steps ramplocal)
done_stage "local time steps: $local_steps steps, stopped by $(ramp_stop ramplocal)"

# Wave positions of the exact solution, for the labels of the density plot.
wave_line='^Waves: left rarefaction \(.*\) \.\. \(.*\), contact \(.*\), right shock \(.*\)$'
waves=$(sed -n "s/$wave_line/xhead=\\1; xtail=\\2; xcontact=\\3; xshock=\\4;/p" "$sodlog")
stage gnuplot draw_plots
need gnuplot density.png convergence.png decay.png steady.png
done_stage "density.png, convergence.png, decay.png, steady.png"

us=$(($(now_us) - job_start))
rel=${out#"$PWD"/}
cat <<EOF

Summary ($(printf '%d.%02d' $((us / 1000000)) $((us % 1000000 / 10000))) s in total)
  L1 density error at t = ${final_time} s: $l1
    (sum over the centre-line cells of |rho - exact mean over the cell| * dx)
  L1 density error at t = ${final_time} s in second order: $l1b
  Shear-mode decay rate over the analytic one: $duct_ratio (sound physics),
    $legacy_ratio (legacy physics, whose rmi acts as about a quarter of it)
  Steady ramp ($ramp_cells tetrahedra) to a residual drop of $ramp_drop orders: $global_steps steps
    with global time steps, $local_steps with local ones
  Files in $rel/:
    density.png        centre-line density of first and second order against the exact solution
    convergence.png    convergence history (L^infty norm of the residual against time)
    decay.png          amplitude of the duct's shear mode against its analytic decay
    steady.png         the steady ramp's residual of every equation, global against local
                       time steps
    channel.plt        Tecplot file: Mach number, density, pressure on the dual mesh;
                       open it in a viewer that reads Tecplot (ParaView, VisIt, Tecplot)
    channel.ini.mesh   Medit mesh with channel.ini{rho,v1,v2,v3,p}.bb: open in Medit
                       (medit channel.ini.mesh; to colour by density copy
                       channel.inirho.bb to channel.ini.bb first) or Gmsh (gmsh channel.ini.mesh)
    channel.sol        final solution; snapshots channel.sol0 .. channel.sol$final_time
    channel.conv, channel.stat   convergence history and statistics of flowrun
    channel2.ini, channel2.sol, channel2.stat, cells2.dat   the second-order run
    channel.mpl, channellines.mpl, channelcentreline.mpl   density lists for Maple
    exact.dat, cells.dat         exact solution and computed cells (gnuplot columns)
    channel.grid, channel.dmsh, channel.ini   solver mesh, dual mesh, configuration
    duct.ini, duct.sol*, decay.dat   the viscous case: configuration, snapshots, amplitudes
    rampglobal.*, ramplocal.*        the steady case: configurations, solutions, histories
    logs/              console output of every stage
EOF
