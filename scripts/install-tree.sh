#!/bin/sh
# make install and make uninstall: the build installed under a prefix, and taken out again.
#   install-tree.sh install BUILD PREFIX
#   install-tree.sh uninstall PREFIX
# install notes in PREFIX/share/veltrane/installed what it put there: every file, and every
# directory that was not there before (the prefix too). uninstall removes those files, then
# those directories where they are empty, and nothing else. Both honour DESTDIR, and CMAKE
# names the cmake to use.
#
# The prefix is taken as it is, whatever characters it holds: the Makefile hands it over in the
# environment, never in a command line's text. It must be absolute, as a relative one would
# land wherever make happens to run (inside the source tree under make -C). Below the prefix
# no symbolic link is followed, so that neither command reaches outside the prefix: install
# refuses to write through one, and uninstall skips an entry with a link on its way. The record
# is believed only when it is a plain file that nobody but its owner (the one who uninstalls,
# or root) can write, and when every entry in it is a path inside the prefix.
set -eu
record_dir=share/veltrane
record_name=installed
record_path=$record_dir/$record_name

# printf, not echo: a shell's echo may take a backslash in a path for an escape.
say() { printf '%s\n' "$*"; }

fail() {
  say "make $command: $*" >&2
  exit 1
}

# The prefix, the optional DESTDIR, and root, the directory everything goes below.
take_root() {
  prefix=$1
  destdir=${DESTDIR:-}
  case $prefix in
    '') fail "PREFIX is empty: name the directory to install under, such as /usr/local" ;;
    /*) ;;
    *) fail "PREFIX must be an absolute path, not '$prefix'" ;;
  esac
  case $destdir in
    '' | /*) ;;
    *) fail "DESTDIR must be an absolute path, not '$destdir'" ;;
  esac
  # cmake reads a backslash in a path as a separator, and would install somewhere else.
  case $destdir$prefix in
    *\\*) fail "a backslash in PREFIX or DESTDIR is not supported: '$destdir$prefix'" ;;
  esac
  root=$destdir$prefix
}

# The physical path of the current directory, kept whole even when it ends in a line feed.
current_directory() {
  here=$(pwd -P && echo .)
  here=${here%.}
  here=${here%?}
}

# Changes into root/RELATIVE one directory at a time, refusing at any symbolic link on the way;
# afterwards the physical path must be the one expected, which catches a link put in place in
# the meantime. Returns 1 when it cannot, with the path at fault in $blocked, or with $blocked
# empty when a directory on the way is simply not there.
enter_below_root() {
  blocked=
  cd -P -- "$root" || { blocked=$root; return 1; }
  current_directory
  expected=$here
  rest=${1#./}
  rest=${rest%/}
  [ "$rest" != . ] || rest=
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    case $rest in
      */*) rest=${rest#*/} ;;
      *) rest= ;;
    esac
    expected=${expected%/}/$part
    [ -e "$part" ] || [ -L "$part" ] || return 1
    if [ -L "$part" ] || [ ! -d "$part" ]; then
      blocked=$expected
      return 1
    fi
    cd -P -- "$part" || { blocked=$expected; return 1; }
    current_directory
    [ "$here" = "$expected" ] || { blocked=$expected; return 1; }
  done
}

# Whether an entry of the record is a path inside the prefix: ./ itself, or ./ and names that
# are neither empty nor . nor .., a directory's ending in /.
valid_entry() {
  case $1 in
    ./) return 0 ;;
    ./*) ;;
    *) return 1 ;;
  esac
  entry=${1#./}
  entry=${entry%/}
  [ -n "$entry" ] || return 1
  case /$entry/ in
    *//* | */./* | */../*) return 1 ;;
  esac
}

# The entries of a record, one a line, checked: the whole record is refused at the first entry
# that is not a path inside the prefix.
check_entries() {
  while IFS= read -r line; do
    valid_entry "$line" ||
      fail "$root/$record_path names '$line', not a path inside the prefix: nothing was changed"
  done <<EOF
$1
EOF
}

install_tree() {
  build=$1
  take_root "$2"
  stage=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-stage-XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  # What the installation holds, found by installing it where nothing else is.
  DESTDIR=$stage "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >/dev/null
  mkdir -p "$stage$prefix/$record_dir"
  : >"$stage$prefix/$record_path"
  # cmake writes through a link in its way: a directory of the layout that is a link to
  # somewhere else would get the installation's files, and lose its own of the same names.
  (cd "$stage$prefix" && find . -mindepth 1) >"$stage/paths"
  while IFS= read -r path; do
    [ ! -L "$root/${path#./}" ] ||
      fail "$root/${path#./} is a symbolic link: make install does not write through one"
  done <"$stage/paths"
  old_record=
  if [ -f "$root/$record_path" ]; then
    old_record=$(cat "$root/$record_path")
    check_entries "$old_record"
  fi
  {
    [ -d "$root" ] || echo ./
    (cd "$stage$prefix" && find . -mindepth 1 -type d) | while IFS= read -r directory; do
      [ -d "$root/$directory" ] || say "$directory/"
    done
    (cd "$stage$prefix" && find . ! -type d)
    # A second installation keeps what the first one noted.
    [ -z "$old_record" ] || say "$old_record"
  } | sort -u >"$stage/record"
  "${CMAKE:-cmake}" --install "$build" --prefix "$prefix"
  mkdir -p "$root/$record_dir"
  cp "$stage/record" "$root/$record_path"
  # Only its owner may change what uninstall removes.
  chmod 644 "$root/$record_path"
}

# Reads the record into $record, refusing it unless it is a plain file, reached through no
# link, that only its owner can write, and that owner is the one who uninstalls or root.
read_record() {
  if [ ! -e "$root/$record_path" ] && [ ! -L "$root/$record_path" ]; then
    fail "$root/$record_path is missing: nothing was installed there by make install"
  fi
  enter_below_root "./$record_dir" ||
    fail "${blocked:-$root/$record_dir} is a symbolic link or not a directory: the record there is not believed"
  if [ -L "$record_name" ] || [ ! -f "$record_name" ]; then
    fail "$root/$record_path is not a plain file: the record is not believed"
  fi
  set -- $(stat -c '%u %a' -- "$record_name")
  if [ "$1" != "$(id -u)" ] && [ "$1" != 0 ]; then
    fail "$root/$record_path belongs to user $1: run make uninstall as that user"
  fi
  if [ $((0$2 & 022)) != 0 ]; then
    fail "$root/$record_path can be written by others than its owner: the record is not believed"
  fi
  record=$(cat -- "$record_name")
  check_entries "$record"
}

uninstall_tree() {
  take_root "$1"
  read_record
  say "$record" | while IFS= read -r path; do
    case $path in
      */) continue ;;
    esac
    name=${path##*/}
    (
      if ! enter_below_root "${path%/*}"; then
        [ -z "$blocked" ] || say "make uninstall: skipped $root/${path#./}:" \
          "$blocked is a symbolic link or not a directory" >&2
      elif [ -L "$name" ] || { [ -e "$name" ] && [ ! -f "$name" ]; }; then
        say "make uninstall: skipped $root/${path#./}: not a plain file" >&2
      elif [ -f "$name" ]; then
        rm -f -- "$name" && say "-- Removed: $root/${path#./}"
      fi
    )
  done
  # Deepest first, so that a directory is empty once its own directories are gone.
  say "$record" | grep '/$' | sort -r | while IFS= read -r directory; do
    if [ "$directory" = ./ ]; then
      rmdir -- "$root" 2>/dev/null || true
      continue
    fi
    directory=${directory%/}
    name=${directory##*/}
    (
      enter_below_root "${directory%/*}" 2>/dev/null || exit 0
      [ -L "$name" ] || rmdir -- "$name" 2>/dev/null || true
    )
  done
}

command=${1:-}
case $command:$# in
  install:3) install_tree "$2" "$3" ;;
  uninstall:2) uninstall_tree "$2" ;;
  *)
    echo "usage: install-tree.sh install BUILD PREFIX | uninstall PREFIX" >&2
    exit 2
    ;;
esac
