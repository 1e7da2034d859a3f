# Centre-line density of the main job against the exact solution.
# Run in the output folder after sodexact; demo.sh passes
#   lattice, tfinal, l1, l1b (strings: l1b the second order's) and, for a
#   Sod-like case, the wave positions xhead, xtail (rarefaction), xcontact,
#   xshock.
# Reads exact.dat (x rho u p), cells.dat (x computed-rho exact-mean-rho) and
# cells2.dat, the same of the second-order run.
if (!exists("lattice")) lattice = "?"
if (!exists("tfinal")) tfinal = "?"
if (!exists("l1")) l1 = "?"
if (!exists("l1b")) l1b = "?"

set terminal pngcairo size 1100,650 font ",12"
set output "density.png"
set title sprintf("Sod shock tube, %s lattice: density along the centre line at t = %s s", \
                 lattice, tfinal)
set xlabel "x"
set ylabel "density"
set xrange [-3:3]
set yrange [0:1.15]
set grid
set key at graph 0.98, graph 0.62 right box opaque
set label 1 sprintf("L1 error: first order %s, second order %s", l1, l1b) at graph 0.02, graph 0.05

if (exists("xshock")) {
  set arrow 1 from xhead, graph 0 to xhead, graph 1 nohead dt 3 lc rgb "gray50"
  set arrow 2 from xtail, graph 0 to xtail, graph 1 nohead dt 3 lc rgb "gray50"
  set arrow 3 from xcontact, graph 0 to xcontact, graph 1 nohead dt 3 lc rgb "gray50"
  set arrow 4 from xshock, graph 0 to xshock, graph 1 nohead dt 3 lc rgb "gray50"
  set label 2 "rarefaction" at (xhead + xtail) / 2, 1.08 center
  set label 3 "contact" at xcontact, 1.08 center
  set label 4 "shock" at xshock, 1.08 center
}

plot "exact.dat" using 1:2 with lines lw 2 lc rgb "black" title "exact", \
     "cells.dat" using 1:2 with linespoints pt 7 ps 0.55 lw 1 lc rgb "#d62728" \
       title "first order (cell means)", \
     "cells2.dat" using 1:2 with linespoints pt 5 ps 0.5 lw 1 lc rgb "#1f77b4" \
       title "second order (cell means)"
