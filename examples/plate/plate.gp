# The flat plate's skin friction against Blasius's (friction.dat from
# plateprobe friction) and its velocity profile at one station (profile.dat
# from plateprobe profile), side by side in plate.png:
#   gnuplot plate.gp
set terminal pngcairo size 1200,520 font ",11"
set output "plate.png"
set multiplot layout 1,2
set title "Skin friction along the plate"
set xlabel "Re_x = {/Symbol r} U_e x / {/Symbol m}"
set ylabel "c_f = {/Symbol t}_w / ({/Symbol r} U_e^2 / 2)"
set logscale xy
set grid
set key top right box opaque
plot "friction.dat" using 2:4 with lines lw 2 lc rgb "black" title "Blasius, 0.664 / sqrt(Re_x)", \
     "friction.dat" using 2:3 with points pt 7 ps 1.3 lc rgb "#d62728" title "computed"
unset logscale
set title "Velocity profile"
set xlabel "u / U_e"
set ylabel "{/Symbol h} = y sqrt(U_e / ({/Symbol n} x))"
set yrange [0:8]
set xrange [0:1.1]
set key top left box opaque
plot "profile.dat" using 3:1 with lines lw 2 lc rgb "black" title "Blasius", \
     "profile.dat" using 2:1 with points pt 7 ps 0.8 lc rgb "#1f77b4" title "computed, the cells"
unset multiplot
