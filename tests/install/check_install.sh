#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR (prefix /usr) and checks one part of it:
#   check_install.sh files|desktop-entry|metainfo|manual-pages BUILD_DIR VERSION FILE_LIST
set -euo pipefail
part=$1 build=$2 version=$3 list=$4

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
usr=$dest/usr
app=io.github.kelvane.kelvane
desktop=$usr/share/applications/$app.desktop
metainfo=$usr/share/metainfo/$app.metainfo.xml
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

# The value of KEY in the desktop entry.
entry() { sed -n "s/^$1=//p" "$desktop"; }

check_files() {
    local actual
    actual=$(cd "$dest" && find . -mindepth 1 ! -type d -printf '%P\n' | sort)
    diff -u "$list" <(echo "$actual") || fail "the installed files differ from $list"
    for f in "$usr"/bin/*; do
        [ "$(stat -c %a "$f")" = 755 ] || fail "$f is not mode 755"
    done
    while read -r f; do
        [ "$(stat -c %a "$f")" = 644 ] || fail "$f is not mode 644"
    done < <(find "$usr/share" -type f)
}

check_desktop_entry() {
    local out
    out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    [ "$(entry Name)" = KELVANE ] || fail "Name is not KELVANE"
    [ "$(entry Terminal)" = false ] || fail "Terminal is not false"
    [ "$(entry Type)" = Application ] || fail "Type is not Application"
    local exec icon
    exec=$(entry Exec)
    exec=${exec%% *}
    [ -x "$usr/bin/$exec" ] || fail "Exec names $exec, which is not installed in bin/"
    # A file manager's "Open with" hands it a folder.
    [ "$(entry Exec)" = "kelvane %f" ] || fail "Exec does not take a folder (%f)"
    [ "$(entry MimeType)" = "inode/directory;" ] || fail "MimeType is not inode/directory"
    icon=$(entry Icon)
    [ -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon.svg"
    for key in Comment 'Comment\[ja\]' Keywords 'Keywords\[ja\]'; do
        [ -n "$(entry "$key")" ] || fail "no $key"
    done
    local category
    for category in Utility FileTools; do
        case ";$(entry Categories)" in
            *";$category;"*) ;;
            *) fail "Categories lack $category" ;;
        esac
    done
}

check_metainfo() {
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate failed"
    # The tree as a whole: the entry the metainfo launches, and its icon.
    appstreamcli validate-tree --no-net "$dest" || fail "appstreamcli validate-tree failed"
    local text
    text=$(cat "$metainfo")
    grep -q "<id>$app</id>" <<<"$text" || fail "the id is not $app"
    grep -q '<project_license>GPL-3.0-or-later</project_license>' <<<"$text" ||
        fail "the licence is not GPL-3.0-or-later"
    grep -q '<summary xml:lang="ja">' <<<"$text" || fail "no Japanese summary"
    grep -q '<p xml:lang="ja">' <<<"$text" || fail "no Japanese description"
    grep -q "<launchable type=\"desktop-id\">$app.desktop</launchable>" <<<"$text" ||
        fail "it does not launch $app.desktop"
    grep -q "<release version=\"$version\"" <<<"$text" || fail "no release $version"
    local binary
    for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo"); do
        [ -x "$usr/bin/$binary" ] || fail "it provides $binary, which is not installed"
    done
    grep -q '<binary>kelvane-scan</binary>' <<<"$text" || fail "kelvane-scan is not provided"
}

# Every option that PROGRAM --help lists (an indented line that begins with a dash) must be
# described in its manual page, where a dash is written \-.
check_options_documented() {
    local program=$1 page=$2 option
    for option in $("$usr/bin/$program" --help | sed -n 's/^ \+\(-[-a-z]*\).*/\1/p'); do
        grep -qF -- "${option//-/\\-}" "$page" ||
            fail "$program: the manual page does not describe $option"
    done
}

check_manual_pages() {
    local page out plain
    for page in kelvane kelvane-scan; do
        plain=$dest/$page.1
        zcat "$usr/share/man/man1/$page.1.gz" >"$plain"
        # -k reads the UTF-8 of the Japanese texts, as man does.
        out=$(groff -k -Tutf8 -man -ww -z "$plain" 2>&1) || fail "groff failed on $page.1"
        [ -z "$out" ] || fail "groff warns on $page.1: $out"
        grep -q "^\.TH ${page^^} 1 .*\"KELVANE $version\"" "$plain" ||
            fail "$page.1 does not carry version $version"
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' FILES ENVIRONMENT \
            EXAMPLES; do
            grep -q "^\.SH $section\$" "$plain" || fail "$page.1 has no section $section"
        done
        check_options_documented "$page" "$plain"
    done
}

case $part in
    files) check_files ;;
    desktop-entry) check_desktop_entry ;;
    metainfo) check_metainfo ;;
    manual-pages) check_manual_pages ;;
    *)
        echo "unknown part $part" >&2
        exit 2
        ;;
esac
exit "$failed"
