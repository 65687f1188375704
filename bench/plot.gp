# Draws the median time per GiB of each case for Partwright and its peer.
#   gnuplot -e "datafile='plot.dat'; outfile='bench-times.png'" plot.gp
# Each line of the data: "case" partwright-seconds-per-GiB peer-seconds-per-GiB
set terminal pngcairo size 1500,600 font "Liberation Sans,11"
set output outfile
set title "Seconds per GiB, median of the rounds (warm page cache; cases 7 and 9 wait for the disk)"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
# The block-sharing file systems of cases 10 and 11 take milliseconds, par2
# in case 16 minutes.
set yrange [0.001:2000]
set ylabel "seconds per GiB (log scale)"
set grid ytics
set key top right
set xtics rotate by -25 nomirror
set rmargin 8
plot datafile using 2:xtic(1) title "Partwright" linecolor rgb "#2a6fb0", \
     '' using 3 title "peer (GNU split, cat, sha256sum, par2; the CLI in case 5)" linecolor rgb "#c8c8c8"
