# Amplitude of the main job's viscous case, the shear mode of the duct,
# against its analytic decay exp(-2 pi^2 rmi t / rho), in both physics.
# Run in the output folder after shearmode decay; demo.sh passes rmi and
# the rate ratios (strings). Reads decay.dat and decaylegacy.dat
# ("t amplitude analytic").
if (!exists("rmi")) rmi = "?"
if (!exists("ratio")) ratio = "?"
if (!exists("legacy")) legacy = "?"

set terminal pngcairo size 1100,650 font ",12"
set output "decay.png"
set title sprintf("Shear mode in a no-slip duct (16 x 8 x 8 lattice cubes), rmi %s: amplitude", \
                 rmi)
set xlabel "physical time t [s]"
set ylabel "amplitude of u = A sin({/Symbol p} y) sin({/Symbol p} z)"
set logscale y
set yrange [0.005:0.0104]
set ytics (0.005, 0.006, 0.007, 0.008, 0.009, 0.01)
set grid xtics ytics mytics
set key bottom left box opaque
set label 1 sprintf("decay rate / analytic: %s (sound), %s (legacy)", ratio, legacy) \
  at graph 0.98, graph 0.92 right
plot "decay.dat" using 1:3 with lines lw 2 lc rgb "black" \
       title "analytic, exp(-2 {/Symbol p}^2 rmi t / {/Symbol r})", \
     "decay.dat" using 1:2 with points pt 7 ps 1.2 lc rgb "#d62728" title "computed, physics sound", \
     "decaylegacy.dat" using 1:2 with points pt 6 ps 1.2 lc rgb "#1f77b4" \
       title "computed, physics legacy"
