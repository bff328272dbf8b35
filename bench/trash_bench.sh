#!/usr/bin/env bash
# Times the trash step of kelvane-scan --trash against `gio trash` and trash-cli's `trash-put`
# on identical files:
#   - 10,000 targets with distinct names;
#   - 1,000 / 4,000 / 20,000 targets all named __init__.py (the same-name case in which a
#     trash that probes name.2, name.3, ... grows with the square of the count).
# Every target is a zero-size file in a folder of its own beside two one-byte files, so the
# search lists exactly the target files. Each tool gets a fresh copy of the tree and a fresh
# trash (XDG_DATA_HOME) on the build's file system.
#
#   bench/trash_bench.sh [BUILD_DIR] [--gio-all] [--kelvane-only]
#
# kelvane-scan's trash step is its --trash time less its --plan time (the search and the
# planning, which --trash does as well). gio is timed on 20,000 same-named targets only with
# --gio-all: it takes many minutes there. Public tools only: gio, trash-put, /usr/bin/time.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
gio_all=0
others=1
for arg in "$@"; do
    case $arg in
        --gio-all) gio_all=1 ;;
        --kelvane-only) others=0 ;;
        *) build=$arg ;;
    esac
done
scan=$build/kelvane-scan
[ -x "$scan" ] || { echo "no $scan: build kelvane-scan first" >&2; exit 2; }
for tool in gio trash-put /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done

work=$build/trash-bench
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# make_tree DIR COUNT NAME: COUNT folders, each with NAME (empty) and two one-byte files.
# NAME "-" gives every target its own name (t00001.py, ...).
make_tree() {
    local dir=$1 count=$2 name=$3 i
    mkdir -p "$dir"
    (cd "$dir" && seq -f 'p%05g' 1 "$count" | xargs mkdir)
    for ((i = 1; i <= count; i++)); do
        local d
        printf -v d '%s/p%05d' "$dir" "$i"
        if [ "$name" = - ]; then
            printf -v f 't%05d.py' "$i"
            : >"$d/$f"
        else
            : >"$d/$name"
        fi
        echo a >"$d/a.txt"
        echo b >"$d/b.txt"
    done
}

seconds() { # seconds COMMAND...: wall-clock seconds of the command, its output dropped
    /usr/bin/time -f %e -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        echo "failed: $*" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    cat "$work/time"
}

targets() { # targets ROOT: the target files, NUL-separated
    find "$1" -name '*.py' -print0
}

run_kelvane() {
    local root=$1 plan total
    plan=$(XDG_DATA_HOME=$work/data-k XDG_STATE_HOME=$work/state seconds "$scan" --plan "$root")
    total=$(XDG_DATA_HOME=$work/data-k XDG_STATE_HOME=$work/state seconds "$scan" --trash "$root")
    echo "$(awk "BEGIN { print $total - $plan }") (search+plan $plan, whole --trash $total)"
}

run_tool() { # run_tool NAME ROOT
    local tool=$1 root=$2
    case $tool in
        gio) XDG_DATA_HOME=$work/data-g seconds bash -c "find '$root' -name '*.py' -print0 | xargs -0 gio trash" ;;
        trash-put) XDG_DATA_HOME=$work/data-t seconds bash -c "find '$root' -name '*.py' -print0 | xargs -0 trash-put" ;;
    esac
}

fresh() { # fresh TOOL COUNT NAME: a new tree and a new trash for one tool
    rm -rf "$work/tree" "$work"/data-* "$work/state"
    make_tree "$work/tree" "$2" "$3"
    sync
}

measure() { # measure COUNT NAME TOOLS...
    local count=$1 name=$2 tool
    shift 2
    for tool in "$@"; do
        fresh "$tool" "$count" "$name"
        local moved
        case $tool in
            kelvane) result=$(run_kelvane "$work/tree") ;;
            *) result=$(run_tool "$tool" "$work/tree") ;;
        esac
        moved=$(find "$work/tree" -name '*.py' | wc -l)
        [ "$moved" -eq 0 ] || { echo "$tool left $moved targets" >&2; exit 1; }
        printf '%-8s %6d targets %-12s %s s\n' "$tool" "$count" "${name/-/distinct}" "$result"
    done
}

echo "# trash step, seconds (lower is better)"
if [ $others = 1 ]; then
    measure 10000 - kelvane gio trash-put
else
    measure 10000 - kelvane
fi
for count in 1000 4000 20000; do
    tools=(kelvane)
    if [ $others = 1 ]; then
        tools+=(trash-put)
        if [ "$count" -lt 20000 ] || [ $gio_all = 1 ]; then
            tools+=(gio)
        fi
    fi
    measure "$count" __init__.py "${tools[@]}"
done
