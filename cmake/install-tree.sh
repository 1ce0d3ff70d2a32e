#!/bin/sh
# make install and make uninstall: the build installed under a prefix, and taken out again.
#   install-tree.sh install BUILD PREFIX
#   install-tree.sh uninstall PREFIX
# install notes in PREFIX/share/veltrane/installed what it put there: every file, and every
# directory that was not there before (the prefix too). uninstall removes those files, then
# those directories where they are empty, and nothing else. Both honour DESTDIR, and CMAKE
# names the cmake to use.
set -eu
record_path=share/veltrane/installed

absolute() {
  case $1 in
    /*) echo "$1" ;;
    *) echo "$(pwd)/$1" ;;
  esac
}

install_tree() {
  build=$1
  prefix=$(absolute "$2")
  root=${DESTDIR:-}$prefix
  stage=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-stage-XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  # What the installation holds, found by installing it where nothing else is.
  DESTDIR=$stage "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >/dev/null
  mkdir -p "$stage$prefix/${record_path%/*}"
  : >"$stage$prefix/$record_path"
  {
    [ -d "$root" ] || echo ./
    (cd "$stage$prefix" && find . -mindepth 1 -type d) | while IFS= read -r directory; do
      [ -d "$root/$directory" ] || echo "$directory/"
    done
    (cd "$stage$prefix" && find . ! -type d)
    # A second installation keeps what the first one noted.
    [ ! -f "$root/$record_path" ] || cat "$root/$record_path"
  } | sort -u >"$stage/record"
  "${CMAKE:-cmake}" --install "$build" --prefix "$prefix"
  mkdir -p "$root/${record_path%/*}"
  cp "$stage/record" "$root/$record_path"
}

uninstall_tree() {
  prefix=$(absolute "$1")
  root=${DESTDIR:-}$prefix
  if [ ! -f "$root/$record_path" ]; then
    echo "make uninstall: $root/$record_path is missing: nothing was installed there by make install" >&2
    exit 1
  fi
  record=$(cat "$root/$record_path")
  echo "$record" | while IFS= read -r path; do
    case $path in
      */) ;;
      *) rm -f "$root/${path#./}" && echo "-- Removed: $root/${path#./}" ;;
    esac
  done
  # Deepest first, so that a directory is empty once its own directories are gone.
  echo "$record" | grep '/$' | sort -r | while IFS= read -r directory; do
    target=$root/${directory#./}
    rmdir "${target%/}" 2>/dev/null || true
  done
}

case ${1:-}:$# in
  install:3) install_tree "$2" "$3" ;;
  uninstall:2) uninstall_tree "$2" ;;
  *)
    echo "usage: install-tree.sh install BUILD PREFIX | uninstall PREFIX" >&2
    exit 2
    ;;
esac
