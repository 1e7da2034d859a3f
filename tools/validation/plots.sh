#!/usr/bin/env bash
# The sound physics' validations against their analytic profiles, drawn:
# runs the Couette and Stokes validations of tests/couple/soundvalid_test
# with FLOWCHAIN_VALIDATION_DIR set, so that they write their profiles, and
# plots them with gnuplot (cells' values, the velocity the stresses see,
# the analytic solution):
#   couette.png   Couette flow with viscous heating at 16 cells across
#                 (velocity and temperature), and on Gmsh tetrahedra
#   sutherland.png  the same under Sutherland's law at 12 cells across
#   stokes.png    Stokes' first problem at 32 cells across and on Gmsh
#                 tetrahedra of H / 16
#
# Usage: tools/validation/plots.sh [--bin DIR] [OUTDIR]
#   --bin DIR  the folder of soundvalid_test (default build/release/bin)
#   OUTDIR     where the profiles and plots go (default out/validation)
# Takes a minute or two on one core. docs/physics.md shows its plots.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$root/build/release/bin
if [ "${1:-}" = --bin ]; then
  [ $# -ge 2 ] || { echo "Usage: tools/validation/plots.sh [--bin DIR] [OUTDIR]"; exit 1; }
  bin=$2
  shift 2
fi
out=${1:-out/validation}
[ -x "$bin/soundvalid_test" ] || { echo "Error: no $bin/soundvalid_test: build first"; exit 1; }
command -v gnuplot > /dev/null || { echo "Error: gnuplot is missing (scripts/setup.sh installs it)"; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
filter='SoundValid.CouetteFlowWithHeatingBetweenIsothermalMovingWalls'
filter+=':SoundValid.CouetteFlowWithHeatingOnAGmshSlab:SoundValid.CouetteFlowUnderSutherlandsLaw'
filter+=':SoundValid.StokesFirstProblemOnLatticesAndAGmshMesh'
FLOWCHAIN_VALIDATION_DIR=$out "$bin/soundvalid_test" --gtest_filter="$filter" > "$out/validation.log"
for f in couette.dat couette-gmsh.dat sutherland.dat stokes.dat stokes-gmsh.dat; do
  [ -s "$out/$f" ] || { echo "Error: the validation wrote no $f (see $out/validation.log)"; exit 1; }
  sort -g "$out/$f" -o "$out/$f"
done
cd "$out"
gnuplot <<'GP'
set terminal pngcairo size 1100,450 font ",10"
set key left top
set output 'couette.png'
set multiplot layout 1,2 title "Couette flow with viscous heating (White, Viscous Fluid Flow, 3-3), Pr 0.72, walls at T 1 and 1.2"
set xlabel 'y / H'; set ylabel 'u / U'
plot 'couette.dat' u 1:3 w l lw 2 t 'analytic', \
     'couette.dat' u 1:6 w p pt 7 ps 0.6 t 'lattice 16 across, as the stresses see it', \
     'couette.dat' u 1:2 w p pt 1 ps 0.6 t 'lattice, cells', \
     'couette-gmsh.dat' u 1:6 w p pt 6 ps 0.5 t 'Gmsh H/8, as the stresses see it'
set ylabel 'T = p / rho'
plot 'couette.dat' u 1:5 w l lw 2 t 'analytic', \
     'couette.dat' u 1:4 w p pt 7 ps 0.6 t 'lattice 16 across, cells', \
     'couette-gmsh.dat' u 1:4 w p pt 6 ps 0.5 t 'Gmsh H/8, cells'
unset multiplot
set output 'sutherland.png'
set multiplot layout 1,2 title "Couette flow under Sutherland's law, walls at T 1 and 2"
set ylabel 'u / U'
plot 'sutherland.dat' u 1:3 w l lw 2 t 'analytic', 'sutherland.dat' u 1:6 w p pt 7 ps 0.6 t '12 across, as the stresses see it'
set ylabel 'T = p / rho'
plot 'sutherland.dat' u 1:5 w l lw 2 t 'analytic', 'sutherland.dat' u 1:4 w p pt 7 ps 0.6 t '12 across, cells'
unset multiplot
set terminal pngcairo size 700,450 font ",10"
set output 'stokes.png'
set title "Stokes' first problem: walls started impulsively (erf profile)"
set xlabel 'y / H'; set ylabel 'u'
plot 'stokes.dat' u 1:3 w l lw 2 t 'analytic', \
     'stokes.dat' u 1:4 w p pt 7 ps 0.5 t 'lattice 32 across, as the stresses see it', \
     'stokes.dat' u 1:2 w p pt 1 ps 0.5 t 'lattice, cells', \
     'stokes-gmsh.dat' u 1:4 w p pt 6 ps 0.4 t 'Gmsh H/16, as the stresses see it'
GP
echo "Plots: $out/couette.png $out/sutherland.png $out/stokes.png"
