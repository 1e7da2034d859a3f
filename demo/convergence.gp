# Convergence history of the main job's flowrun: the L^infty norm of the
# density residual after every step against the physical time.
# Run in the output folder; reads channel.conv ("time norm" per line).
set terminal pngcairo size 1100,650 font ",12"
set output "convergence.png"
set title "flowrun convergence history"
set xlabel "physical time t [s]"
set ylabel "L^{/Symbol \245} norm of the density residual"
set logscale y
set grid xtics ytics mytics
set key top right box opaque
plot "channel.conv" using 1:2 with lines lw 2 lc rgb "#1f77b4" title "residual norm"
