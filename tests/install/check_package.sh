#!/usr/bin/env bash
# Makes the Debian package from the build with `cpack -G DEB` and checks its file list, its
# control fields, its changelog, what lintian says of it, and that the programs run from the
# unpacked package:
#   check_package.sh BUILD_DIR VERSION DEBIAN_VERSION MAINTAINER FILE_LIST
set -euo pipefail
build=$1 version=$2 debian_version=$3 maintainer=$4 list=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # an ordinary user runs the unpacked program below
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack" >&2
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/kelvane_${debian_version}_$arch.deb
[ -f "$deb" ] || { echo "FAIL: no $deb" >&2; ls "$work/out" >&2; exit 1; }

# The file list: exactly the installed files, owned by root, programs executable.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
diff -u "$list" <(echo "$files") || fail "the package's files differ from $list"
awk '$2 != "root/root" { print "FAIL: not owned by root: " $0; bad = 1 } END { exit bad }' \
    <<<"$listing" >&2 || failed=1
awk '$6 ~ /^\.\/usr\/bin\// && $1 ~ /^-/ && $1 != "-rwxr-xr-x" { print "FAIL: mode: " $0; bad = 1 }
     $6 ~ /^\.\/usr\/share\// && $1 ~ /^-/ && $1 != "-rw-r--r--" { print "FAIL: mode: " $0; bad = 1 }
     END { exit bad }' <<<"$listing" >&2 || failed=1

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
    local value
    value=$(field "$1")
    [ "$value" = "$2" ] || fail "$1 is '$value', not '$2'"
}
expect_field Package kelvane
expect_field Version "$debian_version"
expect_field Architecture "$arch"
expect_field Maintainer "$maintainer"
expect_field Section utils
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "the description has no long text"
# Depends, computed from the programs, names the libraries they link and the Japanese font;
# every name in it is a package this Debian knows, so apt can resolve it.
depends=$(field Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g' | sort -u)
for needed in libc6 libstdc++6 libglib2.0-0 libqt6core6 libqt6gui6 libqt6widgets6 \
    libqt6svg6 fonts-noto-cjk; do
    grep -qxF "$needed" <<<"$names" || fail "Depends lacks $needed: $depends"
done
for name in $names; do
    dpkg-query -W "$name" >/dev/null 2>&1 || apt-cache show "$name" >/dev/null 2>&1 ||
        fail "Depends names $name, which no package list knows"
done

# Lintian, as pedantic as it gets, finds no error and no warning; what it is told to leave
# out is in the package's lintian overrides, each with its reason.
if ! lintian --pedantic --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian"
fi

dpkg-deb -x "$deb" "$work/root"
# The Debian changelog's latest entry is this version's, by the maintainer; every compressed
# file carries neither a name nor a time (gzip -n), so a rebuild gives the same bytes.
changelog=$work/root/usr/share/doc/kelvane/changelog.Debian.gz
for key in Source:kelvane "Version:$debian_version" "Maintainer:$maintainer" Distribution:unstable; do
    value=$(dpkg-parsechangelog -l "$changelog" -S "${key%%:*}" 2>&1) || value="unreadable: $value"
    [ "$value" = "${key#*:}" ] || fail "the changelog's ${key%%:*} is '$value', not '${key#*:}'"
done
while read -r gz; do
    [ "$(head -c 8 "$gz" | od -An -tx1 | tr -d ' ')" = 1f8b080000000000 ] ||
        fail "${gz#"$work/root/"} is not compressed with gzip -n"
done < <(find "$work/root" -name '*.gz')

# The programs are hardened as Debian's own: read-only relocations bound at start, the stack
# protector and the checked string and memory functions of _FORTIFY_SOURCE. Only an optimised
# build is (KELVANE_HARDENED, set by the build; a debugging or sanitizer build is not).
for program in "$work/root/usr/bin/"*; do
    [ "${KELVANE_HARDENED:-1}" = 1 ] || break
    name=${program##*/}
    readelf -lW "$program" | grep -q GNU_RELRO || fail "$name has no read-only relocations"
    readelf -dW "$program" | grep -q 'FLAGS.*\bNOW\b' || fail "$name is not bound at start"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "$name calls no checked function"
done

# The unpacked programs run.
bin=$work/root/usr/bin
[ "$("$bin/kelvane-scan" --version)" = "kelvane-scan $version" ] ||
    fail "kelvane-scan --version from the package"
[ "$("$bin/kelvane" --version)" = "kelvane $version" ] || fail "kelvane --version from the package"
mkdir -p "$work/tree/empty"
expected=$(printf '1\t\t%s/tree/empty/\t空のディレクトリ' "$work")
[ "$("$bin/kelvane-scan" "$work/tree")" = "$expected" ] || fail "kelvane-scan from the package"
# An ordinary user cannot write the program's folder: the window then keeps its settings
# and rules in $XDG_CONFIG_HOME/kelvane/, as --help says.
chmod -R go+rX "$work/root"
help=$(setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$bin/kelvane" --help)
grep -qF "settings file       $work/config/kelvane/kelvane.ini" <<<"$help" ||
    fail "the installed window does not keep its settings in \$XDG_CONFIG_HOME: $help"
grep -qF "by default $work/config/kelvane/kelvane.cfg" <<<"$help" ||
    fail "the installed window does not keep its rules in \$XDG_CONFIG_HOME"
exit "$failed"
