# The main job's steady case: the residual of every equation (the largest
# |R| over the cells, over its largest in the first 5 steps) against the
# step, with global time steps (dashed) and local ones (solid); the
# z-momentum of the slab is round-off and left out.
# Run in the output folder with drop and cells set; reads rampglobal.conv and
# ramplocal.conv ("time L^infty rho mx my mz E" per line).
set terminal pngcairo size 1100,650 font ",12"
set output "steady.png"
columns = "3 4 5 7"
names = "rho mx my E"
colors = "#1f77b4 #ff7f0e #2ca02c #d62728"
# Each column's largest over the first 5 steps of each file.
array scaleLocal[4]
array scaleGlobal[4]
do for [k = 1:4] {
  stats "ramplocal.conv" every ::0::4 using (column(word(columns, k) + 0)) nooutput
  scaleLocal[k] = STATS_max
  stats "rampglobal.conv" every ::0::4 using (column(word(columns, k) + 0)) nooutput
  scaleGlobal[k] = STATS_max
}
set title sprintf("Mach 2 ramp, %s tetrahedra (4 times smaller at the foot): residuals to %s orders", cells, drop)
set xlabel "step"
set ylabel "residual over the first steps'"
set logscale y
set format y "10^{%T}"
set grid xtics ytics mytics
set key top right box opaque
plot for [k = 1:4] "ramplocal.conv" using 0:(column(word(columns, k) + 0) / scaleLocal[k]) \
       with lines lw 2 lc rgb word(colors, k) title "local, ".word(names, k), \
     for [k = 1:4] "rampglobal.conv" using 0:(column(word(columns, k) + 0) / scaleGlobal[k]) \
       with lines lw 2 dt 2 lc rgb word(colors, k) title "global, ".word(names, k)
