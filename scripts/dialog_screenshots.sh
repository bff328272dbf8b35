#!/usr/bin/env bash
# Redraws docs/rule-page.png, docs/file-info.png, docs/dir-select.png, docs/priority.png and
# docs/preview.png on a virtual X server (Debian packages xvfb, xauth and fonts-noto-cjk;
# scripts/setup.sh installs them). Run after a build into build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program="$here/build/tests/dialog_screenshots"
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
LANG=ja_JP.UTF-8 xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb "$program" "$here/docs"
