#!/usr/bin/env bash
# Times the search of kelvane-scan with rule files of growing size on one tree.
#
#   bench/rules_bench.sh [-n RUNS] [-b BUILD_DIR] [-s SCAN] ROOT [COUNT...]
#
#   -n RUNS     measured runs of each rule count (default 5), after one warm-up run
#   -b DIR      where the programs were built (default: build/ of this checkout)
#   -s SCAN     the kelvane-scan to time (default: DIR/kelvane-scan), e.g. an older build
#   COUNT...    the numbers of rules (default: 0 1000 10000 100000)
#
# For each COUNT it writes a rule file of COUNT random rules (eight bytes of A-Z, 0-9, '.',
# '_' and '-', seeded by COUNT, so the same COUNT always gives the same rules; NODEL and
# XDEL in turn) and times `kelvane-scan --rules FILE ROOT` with its output sent to
# /dev/null. Such rules almost never occur in a path, so every entry is matched against all
# of them and the rows stay those of the search without rules. The counts run in turn,
# round after round. It prints per count the median, lowest and highest wall time, the
# median processor time (user + system) and the median peak memory (resident set), from
# /usr/bin/time, and the median wall and processor times against those of the first count.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
runs=5
build="$here/build"
scan=
usage="usage: $0 [-n RUNS] [-b BUILD_DIR] [-s SCAN] ROOT [COUNT...]"
while getopts "n:b:s:" opt; do
    case "$opt" in
        n) runs=$OPTARG ;;
        b) build=$OPTARG ;;
        s) scan=$OPTARG ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
    echo "$usage" >&2
    exit 2
fi
root=$1
shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(0 1000 10000 100000)
[ -n "$scan" ] || scan="$build/kelvane-scan"
for program in "$scan" /usr/bin/time; do
    [ -x "$program" ] || { echo "$0: $program is missing (build first; 'time' package)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for count in "${counts[@]}"; do
    awk -v n="$count" 'BEGIN {
        srand(n + 1)
        bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"
        for (i = 0; i < n; ++i) {
            rule = ""
            for (j = 0; j < 8; ++j) {
                rule = rule substr(bytes, int(rand() * length(bytes)) + 1, 1)
            }
            print (i % 2 == 0 ? "<NODEL> " : "<XDEL> ") rule
        }
    }' > "$work/rules-$count.txt"
done

# One run: "wall cpu rss" on one line.
run() {
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$scan" --rules "$work/rules-$1.txt" \
        "$root" > /dev/null
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

for count in "${counts[@]}"; do
    run "$count" > /dev/null  # warm-up: fills the page cache
done
for ((round = 0; round < runs; ++round)); do
    for count in "${counts[@]}"; do
        run "$count" >> "$work/times-$count"
    done
done

median() {  # the median of the numbers on standard input
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

printf '%-8s %8s %8s %8s %8s %10s %8s %8s\n' rules wall low high cpu rss_kb wall/0 cpu/0
base_wall=
base_cpu=
for count in "${counts[@]}"; do
    file="$work/times-$count"
    wall=$(cut -d' ' -f1 "$file" | median)
    low=$(cut -d' ' -f1 "$file" | sort -g | head -1)
    high=$(cut -d' ' -f1 "$file" | sort -g | tail -1)
    cpu=$(cut -d' ' -f2 "$file" | median)
    rss=$(cut -d' ' -f3 "$file" | median)
    [ -n "$base_wall" ] || { base_wall=$wall; base_cpu=$cpu; }
    printf '%-8s %8s %8s %8s %8s %10s %8.2f %8.2f\n' "$count" "$wall" "$low" "$high" "$cpu" \
        "$rss" "$(awk -v a="$wall" -v b="$base_wall" 'BEGIN { print (b > 0 ? a / b : 0) }')" \
        "$(awk -v a="$cpu" -v b="$base_cpu" 'BEGIN { print (b > 0 ? a / b : 0) }')"
done
