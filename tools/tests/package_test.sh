#!/bin/sh
# Builds the Debian package from the build tree into a scratch directory, and checks its
# control fields, its version against the program's and the changelog's, that its files land
# where the install layout says, under /usr, and, where lintian is installed, that lintian finds
# no error and no warning in it.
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
# The C++ library is a dependency only where the programs are not linked with it built in.
libraries="libc6 libtinfo6"
if readelf -d "$build/bin/veltrane" | grep -q 'NEEDED.*libstdc++'; then
  libraries="$libraries libstdc++6"
else
  echo "$depends" | grep -q libstdc++ && fail "Depends holds libstdc++, linked in: $depends"
fi
for library in $libraries; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

# The version of the program and a packaging of it, as the changelog's top entry says.
version=$(field Version)
program_version=$("$build/bin/veltrane" --version | sed -n 's/^veltrane //p')
case $version in
  "$program_version"-[0-9]*) ;;
  *) fail "Version: $version, the program says $program_version" ;;
esac

dpkg-deb -x "$deb" "$scratch/root"
top_entry=$(gzip -dc "$scratch/root/usr/share/doc/veltrane/changelog.Debian.gz" | head -n 1)
case $top_entry in
  "veltrane ($version) "*) ;;
  *) fail "the changelog's top entry is not for $version: $top_entry" ;;
esac
for file in usr/bin/veltrane usr/libexec/veltrane/velinf.com usr/libexec/veltrane/velqa1.com \
            usr/libexec/veltrane/velqa2.com usr/libexec/veltrane/velqa3.com \
            usr/libexec/veltrane/velgeo.exe; do
  [ -x "$scratch/root/$file" ] || fail "not an executable: /$file"
done
for file in usr/share/man/man1/veltrane.1.gz usr/share/doc/veltrane/README.md \
            usr/share/doc/veltrane/copyright usr/share/doc/veltrane/changelog.Debian.gz \
            usr/share/doc/veltrane/MAP-DATA.md usr/share/doc/veltrane/docs/menu.svg \
            usr/share/doc/veltrane/docs/phone.png \
            usr/share/lintian/overrides/veltrane; do
  [ -f "$scratch/root/$file" ] || fail "missing: /$file"
done
# The licences' texts are in /usr/share/common-licenses and the copyright file.
for file in LICENSE LGPL-3.0.txt GPL-3.0.txt; do
  [ ! -e "$scratch/root/usr/share/doc/veltrane/$file" ] || fail "a licence text: $file"
done
# Everything lives below /usr.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --display-info --pedantic "$deb" >"$scratch/lintian.log" 2>&1 ||
    { grep -v '^running with root' "$scratch/lintian.log" >&2; fail "lintian"; }
  tags=$(grep -E '^[A-Z]: ' "$scratch/lintian.log" || true)
  echo "lintian: ${tags:-no tags}"
else
  echo "lintian is not installed: not run"
fi
echo "package $(basename "$deb"): Depends: $depends"
