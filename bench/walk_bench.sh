#!/usr/bin/env bash
# Times the search of kelvane-scan against the floor walker and find on one tree.
#
#   bench/walk_bench.sh [-n RUNS] [-r] [-c] [-p] [-t THREADS] [-b BUILD_DIR] ROOT
#
#   -n RUNS     measured runs of each command (default 7), after one warm-up round (none
#               with -c)
#   -r          also time kelvane-scan with two rules (--nodel KEEP --xdel .BAK), which makes
#               every path be matched
#   -c          cold cache: the page cache is dropped before every run (sync; echo 3 >
#               /proc/sys/vm/drop_caches; needs root)
#   -p          the pair alone: kelvane-scan and the floor walker, both with THREADS threads
#               (more rounds in the same time, for the cold figures that spread widely)
#   -t THREADS  the walking threads of the parallel kelvane-scan (default: its default)
#   -b DIR      where the programs were built (default: build/ of this checkout)
#
# kelvane-scan runs twice: with THREADS walking threads (named scan-<THREADS>t) and with one
# (scan-1t); the floor walker too (floor-<THREADS>t, sharing a stack of folders, and
# floor-walk alone). fdfind -u -t e (package fd-find) is timed too when it is installed.
#
# The commands run in turn, round after round (the first command of a round moves on each
# round), so a drift of the machine's speed touches all of them alike; the warm-up round
# fills the page cache, so without -c the figures are those of a warm walk. For each command it prints
# the median, lowest and highest wall time, the median processor time (user + system, the
# steadier figure on a busy machine) and the median peak memory (resident set), from
# /usr/bin/time, then the median of the per-round ratios of wall and of processor time.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
runs=7
rules=0
cold=0
pair=0
threads=
build="$here/build"
usage="usage: $0 [-n RUNS] [-r] [-c] [-p] [-t THREADS] [-b BUILD_DIR] ROOT"
while getopts "n:rcpt:b:" opt; do
    case "$opt" in
        n) runs=$OPTARG ;;
        r) rules=1 ;;
        c) cold=1 ;;
        p) pair=1 ;;
        t) threads=$OPTARG ;;
        b) build=$OPTARG ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "$usage" >&2
    exit 2
fi
if [ "$cold" -eq 1 ] && [ ! -w /proc/sys/vm/drop_caches ]; then
    echo "$0: -c needs to write /proc/sys/vm/drop_caches (run as root)" >&2
    exit 1
fi
root=$1
for program in "$build/kelvane-scan" "$build/bench/floor-walk" /usr/bin/time; do
    [ -x "$program" ] || { echo "$0: $program is missing (build first; 'time' package)" >&2; exit 1; }
done

if [ -z "$threads" ]; then
    threads=$("$build/kelvane-scan" --help | sed -n 's/.*--threads N .*default \([0-9]*\).*/\1/p')
fi
# Should the program's default be one thread, the parallel column shows eight.
[ "$threads" != 1 ] || threads=8
scan="scan-${threads}t"
floor="floor-${threads}t"
names=("$scan" scan-1t floor-walk "$floor" find)
commands=(
    "$(printf '%q ' "$build/kelvane-scan" --threads "$threads" "$root")"
    "$(printf '%q ' "$build/kelvane-scan" --threads 1 "$root")"
    "$(printf '%q ' "$build/bench/floor-walk" "$root")"
    "$(printf '%q ' "$build/bench/floor-walk" -t "$threads" "$root")"
    "$(printf '%q ' find "$root" -printf '%s %y\n')"
)
if [ "$pair" -eq 1 ]; then
    names=("$scan" "$floor")
    commands=("${commands[0]}" "${commands[3]}")
elif command -v fdfind >/dev/null; then
    names+=(fdfind)
    commands+=("$(printf '%q ' fdfind -u -t e . "$root")")
fi
if [ "$rules" -eq 1 ] && [ "$pair" -eq 0 ]; then
    names+=(scan+rules)
    commands+=("$(printf '%q ' "$build/kelvane-scan" --nodel KEEP --xdel .BAK "$root")")
fi
count=${#names[@]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs command $1 once with its output thrown away; appends "wall_s peak_kib cpu_s" to the
# command's record. The wall time is bash's own microsecond clock; /usr/bin/time gives the
# peak resident set and the processor time.
measure() {
    local i=$1 start end
    if [ "$cold" -eq 1 ]; then
        sync
        echo 3 >/proc/sys/vm/drop_caches
    fi
    start=$EPOCHREALTIME
    if ! eval "/usr/bin/time -f '%M %U %S' -o $work/usage ${commands[$i]}" >/dev/null 2>"$work/err"; then
        echo "$0: ${names[$i]} failed:" >&2
        cat "$work/err" >&2
        exit 1
    fi
    end=$EPOCHREALTIME
    tail -n 1 "$work/usage" | awk -v a="$start" -v b="$end" '{ printf "%.4f %d %.2f\n", b - a, $1, $2 + $3 }' \
        >>"$work/${names[$i]}"
}

echo "tree: $root ($(find "$root" -mindepth 1 | wc -l) entries); $runs runs each," \
    "$([ "$cold" -eq 1 ] && echo "cold cache (dropped before every run)" || echo "warm cache");" \
    "kelvane-scan with $threads threads ($scan)$([ "$pair" -eq 1 ] || echo " and 1 (scan-1t)")"
for ((i = 0; i < count; i++)); do
    if [ "$cold" -eq 0 ]; then
        measure "$i"  # the warm-up round is not counted
    fi
    : >"$work/${names[$i]}"
done
for ((round = 0; round < runs; round++)); do
    for ((k = 0; k < count; k++)); do
        measure $(((round + k) % count))
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-13s %9s %9s %9s %9s %10s\n' command median_s min_s max_s cpu_s peak_MiB
for name in "${names[@]}"; do
    file="$work/$name"
    printf '%-13s %9.3f %9.3f %9.3f %9.2f %10.1f\n' "$name" \
        "$(cut -d' ' -f1 "$file" | median)" \
        "$(cut -d' ' -f1 "$file" | sort -g | head -n 1)" \
        "$(cut -d' ' -f1 "$file" | sort -g | tail -n 1)" \
        "$(cut -d' ' -f3 "$file" | median)" \
        "$(cut -d' ' -f2 "$file" | median | awk '{ print $1 / 1024 }')"
done

# The ratio of field $3 (1 wall, 3 processor time) of two commands round by round, then its
# median.
ratio() {
    paste -d' ' <(cut -d' ' -f"$3" "$work/$1") <(cut -d' ' -f"$3" "$work/$2") |
        awk '{ print ($2 > 0) ? $1 / $2 : 0 }' | median
}
both() { printf '%-26s wall %.3f   cpu %.3f%s\n' "$1 / $2" "$(ratio "$1" "$2" 1)" "$(ratio "$1" "$2" 3)" "${3:-}"; }
echo "median ratios:"
if [ "$pair" -eq 1 ]; then
    both "$scan" "$floor" "   (goal: at most 1.10)"
    printf '%-26s peak memory %.3f\n' "$scan / $floor" "$(ratio "$scan" "$floor" 2)"
    exit 0
fi
if [ "$cold" -eq 1 ]; then
    both "$scan" floor-walk "   (goal, cold: at most 0.45)"
else
    both "$scan" floor-walk "   (goal, warm: at most 0.80)"
fi
both scan-1t floor-walk "   (goal: at most 1.25)"
both "$floor" floor-walk
both "$scan" "$floor"
both "$scan" scan-1t
printf '%-26s peak memory %.3f   (goal: at most 1.10)\n' "$scan / scan-1t" "$(ratio "$scan" scan-1t 2)"
if command -v fdfind >/dev/null; then
    both "$scan" fdfind "   (goal: below 1)"
fi
both "$scan" find
both floor-walk find
if [ "$rules" -eq 1 ]; then
    both scan+rules floor-walk
fi
printf 'rows listed by kelvane-scan: %s (%s threads), %s (1 thread)\n' \
    "$("$build/kelvane-scan" --threads "$threads" "$root" | wc -l)" "$threads" \
    "$("$build/kelvane-scan" --threads 1 "$root" | wc -l)"
