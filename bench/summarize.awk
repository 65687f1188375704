# Turns the raw figures of bench/run into the Markdown tables of the results
# and the data of the plot.
#   awk -F, -v plotdata=FILE -f summarize.awk cases.csv timings.csv rss.csv memory.csv
# The ratio of a case is the median of the ratios of its rounds, each taken
# between two runs next to each other, so that a slow moment of the machine
# weighs on both tools at once.

function median(values, n,    sorted, i, j, v) {
    for (i = 1; i <= n; i++) {
        v = values[i]
        for (j = i - 1; j >= 1 && sorted[j] > v; j--)
            sorted[j + 1] = sorted[j]
        sorted[j + 1] = v
    }
    if (n % 2 == 1)
        return sorted[(n + 1) / 2]
    return (sorted[n / 2] + sorted[n / 2 + 1]) / 2
}

function minimum(values, n,    i, m) {
    m = values[1]
    for (i = 2; i <= n; i++)
        if (values[i] < m) m = values[i]
    return m
}

function maximum(values, n,    i, m) {
    m = values[1]
    for (i = 2; i <= n; i++)
        if (values[i] > m) m = values[i]
    return m
}

function mib(kib) {
    return sprintf("%.1f MiB", kib / 1024)
}

# The median of a tool's times in a case with the spread, as "0.512 (0.49–0.60)".
function spread(id, tool,    values, n, r) {
    n = 0
    for (r = 1; r <= rounds[id]; r++)
        if ((id, r, tool) in seconds)
            values[++n] = seconds[id, r, tool]
    timeMedian[id, tool] = median(values, n)
    return sprintf("%.3f (%.3f–%.3f)", timeMedian[id, tool], minimum(values, n), maximum(values, n))
}

function pairedRatio(id,    values, n, r) {
    n = 0
    for (r = 1; r <= rounds[id]; r++)
        if ((id, r, "partwright") in seconds && (id, r, "peer") in seconds)
            values[++n] = seconds[id, r, "partwright"] / seconds[id, r, "peer"]
    return median(values, n)
}

FNR == 1 { file = FILENAME; sub(/.*\//, "", file); next }

file == "cases.csv" {
    order[++caseCount] = $1
    short[$1] = $2; label[$1] = $3; bytes[$1] = $4; target[$1] = $5; peer[$1] = $6
}
file == "timings.csv" {
    seconds[$1, $2, $3] = $4
    if ($2 > rounds[$1]) rounds[$1] = $2
}
file == "rss.csv" { rss[$1, $2] = $3 }
file == "memory.csv" {
    memoryRows[++memoryCount] = $0
}

END {
    print "Warm page cache: every input is read just before each timed run, and the runs write into"
    print "the cache, so the figures are the programs' work, not the disk's; only case 7 waits for"
    print "the disk, as it must, and case 9 starts from an empty page cache and ends with sync."
    print "Cases 9 to 13 run in the first 5 rounds only, case 16's against par2 in the first 3."
    print ""
    print "Times in seconds: median of the rounds, with the fastest and the slowest in brackets."
    print "The ratio is the median of the rounds' ratios Partwright/peer; below 1 Partwright is faster."
    print ""
    print "| Case | Partwright, s | Peer | Peer, s | Ratio | Target | Met | Peak memory, Partwright / peer |"
    print "|---|---|---|---|---|---|---|---|"
    for (c = 1; c <= caseCount; c++) {
        id = order[c]
        pw = spread(id, "partwright")
        other = spread(id, "peer")
        ratio = pairedRatio(id)
        # A case without a target (the streams of case 12) only shows.
        # Below 0.1, a third digit: 0.002 and 0.009 are not both 0.00.
        printf "| %s | %s | `%s` | %s | **" (ratio < 0.1 ? "%.3f" : "%.2f") "** | %s | %s | %s / %s |\n",
               label[id], pw, peer[id], other, ratio,
               target[id] == "" ? "–" : "≤ " target[id],
               target[id] == "" ? "–" : (ratio <= target[id] + 0) ? "yes" : "**no**",
               mib(rss[id, "partwright"]), mib(rss[id, "peer"])
        gib = bytes[id] / 1073741824
        printf "\"%s\" %.4f %.4f\n", short[id], timeMedian[id, "partwright"] / gib,
               timeMedian[id, "peer"] / gib > plotdata
    }
    print ""
    print "Case 6, peak resident memory against the segment size (target: at most 8 MiB for"
    print "partwright-cli at every size):"
    print ""
    print "| Segment size | Input | partwright-cli split | partwright-cli join | GNU split | cat | Met |"
    print "|---|---|---|---|---|---|---|"
    for (m = 1; m <= memoryCount; m++) {
        split(memoryRows[m], f, ",")
        size = (f[1] >= 1048576) ? (f[1] / 1048576 " GiB") : (f[1] >= 1024) ? (f[1] / 1024 " MiB") : (f[1] " KB")
        printf "| %s | %d MiB | %s | %s | %s | %s | %s |\n", size, f[3] / 1048576,
               mib(f[4]), mib(f[5]), mib(f[6]), mib(f[7]),
               (f[4] <= 8192 && f[5] <= 8192) ? "yes" : "**no**"
    }
}
