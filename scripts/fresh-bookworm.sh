#!/bin/sh
# Tries a branch as a new user would on a fresh Debian bookworm: a chroot made by mmdebstrap
# with apt, git, make, sudo and certificates and nothing else, this machine's apt sources, apt
# settings, certificates and npm settings copied in; then, as root on two cores, a git clone
# of the branch and the make targets given, each timed. Not part of any gate: run it by hand.
#   fresh-bookworm.sh [-b BRANCH] [-c CORES] [-k] DIR [TARGET...]
# DIR/base is the chroot as mmdebstrap made it, kept and reused; each try copies it to DIR/try,
# so every try starts from a fresh machine. -k keeps the packages apt downloaded in DIR/apt, so
# a second try downloads nothing (its installs still take their time). TARGET is a make target
# (test by default), or "run" (waits for the menu in a pseudo-terminal, then quits) or
# "web-run" (waits for the page to be served, then stops), or "again:TARGET" for TARGET in a
# new fresh clone, with the packages that the steps before installed; "sh:COMMAND" runs a
# command in the clone (to plant a file, or compare one).
# Each step's output, every line after the seconds since the step began, is kept in
# DIR/try/root/logs/. Needs root, mmdebstrap, unshare and script (util-linux).
set -eu
branch=$(git rev-parse --abbrev-ref HEAD)
cores=0,1
keep=
while getopts b:c:k option; do
  case $option in
    b) branch=$OPTARG ;;
    c) cores=$OPTARG ;;
    k) keep=1 ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-b BRANCH] [-c CORES] [-k] DIR [TARGET...]" >&2; exit 2; }
dir=$(realpath -m "$1")
shift
[ $# -ge 1 ] || set -- test
[ "$(id -u)" = 0 ] || { echo "run as root: chroot and mount need it" >&2; exit 1; }
repo=$(git rev-parse --path-format=absolute --git-common-dir)
git -C "$repo" rev-parse --verify -q "refs/heads/$branch" >/dev/null ||
  { echo "no branch $branch in $repo" >&2; exit 1; }

# The apt sources and the settings that reach them (proxies, certificate checks), as this
# machine has them.
if [ ! -d "$dir/base" ]; then
  sources=$(mktemp)
  trap 'rm -f "$sources"' EXIT
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    cat "$f" >>"$sources"
    echo >>"$sources"
  done
  aptopts=
  for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
    [ -f "$f" ] && grep -qi -e '^[[:space:]]*Acquire' "$f" && aptopts="$aptopts --aptopt=$f"
  done
  mkdir -p "$dir"
  echo "making $dir/base"
  # shellcheck disable=SC2086 # one option a settings file
  mmdebstrap --variant=apt --include=git,make,ca-certificates,sudo $aptopts \
    --customize-hook='for f in /usr/local/share/ca-certificates/*; do [ -f "$f" ] && cp "$f" "$1/usr/local/share/ca-certificates/"; done; chroot "$1" update-ca-certificates >/dev/null' \
    bookworm "$dir/base.new" "$sources"
  mv "$dir/base.new" "$dir/base"
fi

# A fresh machine for this try, with this machine's npm settings and name resolution.
rm -rf "$dir/try"
cp -a "$dir/base" "$dir/try"
root=$dir/try
for f in /root/.npmrc /etc/npmrc /usr/etc/npmrc; do
  [ -f "$f" ] && mkdir -p "$root${f%/*}" && cp "$f" "$root$f"
done
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
registry=$(npm config get registry 2>/dev/null || true)
[ -z "$registry" ] || echo "registry=$registry" >>"$root/root/.npmrc"
mkdir -p "$root/mnt/repo"
if [ -n "$keep" ]; then
  mkdir -p "$dir/apt"
fi

# Inside: its own mounts of /proc, /dev, /tmp and /run, the repository read-only, and the
# steps as root on the cores given. The machine has perl-base (essential) but no awk.
cat >"$root/root/try.sh" <<'INSIDE'
#!/bin/sh
set -u
branch=$1
shift
export HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
cd /root
mkdir -p /root/logs
clone=0
status=0
fresh_clone() {
  clone=$((clone + 1))
  rm -rf "/root/veltrane$clone"
  git clone -q -b "$branch" /mnt/repo "/root/veltrane$clone" || exit 1
  cd "/root/veltrane$clone"
}
step=0
# Runs a step with its output in /root/logs/, each line after the seconds since its start.
timed() {
  step=$((step + 1))
  log=/root/logs/$step-$(echo "$*" | tr -c 'a-z0-9\n-' _).log
  start=$(date +%s.%N)
  { "$@"; echo $? >/tmp/result; } 2>&1 |
    perl -ne 'BEGIN { $| = 1; $t = time } printf "%4d %s", time - $t, $_' >"$log"
  result=$(cat /tmp/result)
  end=$(date +%s.%N)
  printf '== clone %s: %s: exit %s in %.1f s (%s)\n' "$clone" "$*" "$result" \
    "$(perl -e "print $end - $start")" "$log"
  [ "$result" = 0 ] || { status=1; tail -n 30 "$log"; }
}
# make run: the menu reached in a pseudo-terminal (script makes one), then the program ended.
run_until_menu() {
  screen=/tmp/run.screen
  : >"$screen"
  TERM=xterm-256color setsid script -qfec "stty cols 80 rows 25; make run" "$screen" \
    </dev/null >/dev/null 2>&1 &
  pid=$!
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 6000 ]; do
    if grep -aq 'RUN the test' "$screen"; then
      echo "the menu is on the screen"
      kill -TERM "-$pid"
      wait "$pid"
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -TERM "-$pid" 2>/dev/null
  tr -c '[:print:]\n' ' ' <"$screen" | tail -n 40
  return 1
}
# make web-run: the page served on 127.0.0.1, then the server stopped.
serve_until_page() {
  served=/tmp/web-run.log
  setsid make web-run WEB_PORT=8037 >"$served" 2>&1 &
  pid=$!
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 6000 ]; do
    if node -e "
        require('http').get('http://127.0.0.1:8037/', r => process.exit(r.statusCode === 200 ? 0 : 1))
          .on('error', () => process.exit(1))" 2>/dev/null; then
      cat "$served"
      echo "the page is served at http://127.0.0.1:8037/"
      kill -TERM "-$pid"
      wait "$pid"
      return 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -TERM "-$pid" 2>/dev/null
  cat "$served"
  return 1
}
fresh_clone
for target; do
  case $target in
    again:*) fresh_clone; target=${target#again:} ;;
  esac
  case $target in
    run) timed run_until_menu ;;
    web-run) timed serve_until_page ;;
    sh:*) timed sh -c "${target#sh:}" ;;
    *) timed make "$target" ;;
  esac
  echo "   packages installed: $(dpkg-query -W -f='${db:Status-Status}\n' | grep -c '^installed$')," \
    "chromium: $(dpkg-query -W -f='${db:Status-Status}' chromium 2>/dev/null || echo none)," \
    "libgtest-dev: $(dpkg-query -W -f='${db:Status-Status}' libgtest-dev 2>/dev/null || echo none)"
done
exit $status
INSIDE
chmod +x "$root/root/try.sh"

echo "trying $branch in $root on cores $cores (load: $(cut -d' ' -f1-3 /proc/loadavg))"
exec unshare --mount --pid --fork sh -eu -c '
  root=$1 repo=$2 apt=$3 cores=$4 branch=$5
  shift 5
  mount --make-rprivate /
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t sysfs sys "$root/sys"
  mount -t tmpfs tmp "$root/tmp"
  mount -t tmpfs run "$root/run"
  mount --bind -o ro "$repo" "$root/mnt/repo"
  [ -z "$apt" ] || mount --bind "$apt" "$root/var/cache/apt/archives"
  exec taskset -c "$cores" chroot "$root" /root/try.sh "$branch" "$@"
' sh "$root" "$repo" "${keep:+$dir/apt}" "$cores" "$branch" "$@"
