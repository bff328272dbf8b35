#!/usr/bin/env bash
# Starts the built program: the window when it is built, else the scanner's help.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$here/build/kelvane" ]; then
    exec "$here/build/kelvane"
fi
exec "$here/build/kelvane-scan" --help
