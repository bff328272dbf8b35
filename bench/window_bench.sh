#!/usr/bin/env bash
# The window's search against kelvane-scan on the same tree (warm cache, runs interleaved,
# medians), the longest event-loop stall during the window's searches, then one run of the
# million-row sorts and of a deletion of 100,000 rows (into a trash that touches nothing), and
# the marks of the rows Delete would leave after a tick change.
#
#   bench/window_bench.sh ROOT [RUNS]
#
# Needs build/kelvane-scan and build/bench/kelvane-window-bench (cmake --build build).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:?usage: bench/window_bench.sh ROOT [RUNS]}
runs=${2:-5}
scan="$here/build/kelvane-scan"
window="$here/build/bench/kelvane-window-bench"
export QT_QPA_PLATFORM=offscreen

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

"$scan" "$root" >/dev/null  # warm the cache
scan_times=()
window_times=()
stalls=()
main_cpu=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    "$scan" "$root" >/dev/null
    end=$(date +%s%N)
    scan_times+=("$(awk -v ns=$((end - start)) 'BEGIN {printf "%.3f", ns / 1e9}')")
    out=$("$window" "$root" 0 0 2>/dev/null)
    window_times+=("$(sed -n 's/^search_seconds=//p' <<<"$out")")
    stalls+=("$(sed -n 's/^search_longest_stall_ms=//p' <<<"$out")")
    main_cpu+=("$(sed -n 's/^search_main_thread_cpu_ms=//p' <<<"$out")")
    rows=$(sed -n 's/^search_rows=//p' <<<"$out")
done
scan_median=$(printf '%s\n' "${scan_times[@]}" | median)
window_median=$(printf '%s\n' "${window_times[@]}" | median)
stall_max=$(printf '%s\n' "${stalls[@]}" | sort -g | tail -1)
printf 'tree: %s (%s rows listed)\n' "$root" "$rows"
printf 'kelvane-scan:   median %.2f s  (%s)\n' "$scan_median" "${scan_times[*]}"
printf 'window search:  median %.2f s  (%s)\n' "$window_median" "${window_times[*]}"
printf 'ratio window/scan: %.2f (goal: at most 1.2)\n' "$(awk -v w="$window_median" -v s="$scan_median" 'BEGIN {print w / s}')"
printf 'longest event-loop stall: %s ms over all runs (goal: at most 100); each run: %s\n' \
    "$stall_max" "${stalls[*]}"
printf 'main-thread time of the search: median %s ms  (%s)\n' \
    "$(printf '%s\n' "${main_cpu[@]}" | median)" "${main_cpu[*]}"
echo "sorts of 1,000,000 rows (goal: under 1000 ms each), deletion of 100,000 rows;"
echo "the marks of what stays after a tick change, on the search's rows and on those rows"
echo "(goal: no piece of the main thread's work over 50 ms; the stalls also count waiting for a core):"
"$window" "$root" 1000000 100000 2>/dev/null |
    grep -E '^(sort|delete|marks|untick|tick|copy)_'
