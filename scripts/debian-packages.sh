#!/bin/sh
# The Debian packages a make target needs. Run as root, it installs those that are not
# installed, or not wholly, with apt's own report of each package; otherwise it prints the
# apt-get line to run.
#   debian-packages.sh PACKAGE...
# LOCK_TIMEOUT: how many seconds to wait for another apt or dpkg that holds its lock (600).
set -eu
timeout=${LOCK_TIMEOUT:-600}

# dpkg's state of a package: triggers-pending and triggers-awaited come after the package is
# configured, with only another package's triggers left to run, so the package is there.
# half-configured, unpacked and half-installed are a package that an interrupted or failed
# dpkg left unfinished: apt-get install finishes it.
missing=
unfinished=
wanted=
for package; do
  states=$(dpkg-query -W -f='${db:Status-Status}\n' "$package" 2>/dev/null) || states=
  if echo "$states" | grep -qx -e installed -e triggers-pending -e triggers-awaited; then
    continue
  elif echo "$states" | grep -qx -e half-configured -e unpacked -e half-installed; then
    unfinished="$unfinished $package"
  else
    missing="$missing $package"
  fi
  wanted="$wanted $package"
done
[ -n "$wanted" ] || exit 0

if [ "$(id -u)" != 0 ]; then
  [ -z "$missing" ] || echo "missing Debian packages:$missing"
  [ -z "$unfinished" ] || echo "Debian packages not wholly installed:$unfinished"
  echo "run:"
  echo "  sudo apt-get install -y$wanted"
  exit 1
fi

# The process that holds a lock (fcntl, as apt and dpkg take them) on a file, from
# /proc/locks, which names the file by its device and inode.
lock_holder() {
  [ -e "$1" ] || return 0
  set -- $(stat -c '%Hd %Ld %i' -- "$1")
  awk -v file="$(printf '%02x:%02x:%s' "$1" "$2" "$3")" '
    { for (i = 2; i <= NF; ++i) if ($i == file) { print $(i - 1); exit } }' /proc/locks
}

# Waits for the lock on a file, saying so once, for up to $timeout seconds. apt-get update
# takes the lock of the package lists without waiting; apt-get install waits by itself
# (DPkg::Lock::Timeout), and this says why it does before it starts.
wait_for_lock() {
  holder=$(lock_holder "$1")
  [ -n "$holder" ] || return 0
  name=$(cat "/proc/$holder/comm" 2>/dev/null || echo "?")
  echo "waiting for $1, held by process $holder ($name), for up to $timeout s"
  waited=0
  while [ -n "$(lock_holder "$1")" ]; do
    if [ "$waited" -ge "$timeout" ]; then
      echo "still held after $timeout s: $1 (LOCK_TIMEOUT=seconds waits longer)" >&2
      exit 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

eval "$(apt-config shell lists Dir::State::lists/d status Dir::State::status/f)"
[ -z "$missing" ] || echo "installing Debian packages:$missing"
[ -z "$unfinished" ] || echo "finishing Debian packages not wholly installed:$unfinished"
wait_for_lock "${lists%/}/lock"
apt-get -o DPkg::Lock::Timeout="$timeout" update
wait_for_lock "${status%/*}/lock-frontend"
DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$timeout" install -y$wanted
