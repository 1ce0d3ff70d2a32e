#!/bin/sh
# Builds the Debian package from the build tree into a scratch directory, and checks its
# control fields and that its files land where the install layout says, under /usr.
#   package_test.sh CPACK BUILD_DIR
set -eu
cpack=$1
build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
set -- "$scratch"/veltrane_*.deb
[ -f "$1" ] || fail "no veltrane_*.deb made"
deb=$1

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = veltrane ] || fail "Package: $(field Package)"
[ "$(field Maintainer)" = "The Veltrane developers <veltrane@example.org>" ] ||
  fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
for library in libc6 libncursesw6 libstdc++6; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$scratch/root"
for file in usr/bin/veltrane usr/libexec/veltrane/velinf.com usr/libexec/veltrane/velqa1.com \
            usr/libexec/veltrane/velqa2.com usr/libexec/veltrane/velqa3.com \
            usr/libexec/veltrane/velgeo.exe; do
  [ -x "$scratch/root/$file" ] || fail "not an executable: /$file"
done
for file in usr/share/man/man1/veltrane.1 usr/share/doc/veltrane/README.md \
            usr/share/doc/veltrane/copyright usr/share/doc/veltrane/LICENSE \
            usr/share/doc/veltrane/MAP-DATA.md usr/share/doc/veltrane/docs/menu.svg; do
  [ -f "$scratch/root/$file" ] || fail "missing: /$file"
done
# Everything lives below /usr.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
echo "package $(basename "$deb"): Depends: $depends"
