#!/usr/bin/env bash
# A new machine, as CI sees one (as root): a Debian bookworm root made with
# debootstrap holding only what a new machine of this kind has (the compiler,
# CMake, GoogleTest, Google Benchmark, Python, git), the tree cloned into it
# (its HEAD), and there, in a chroot with nothing installed by hand:
#   `make demo`, which must install what it needs and drive the simulator;
#   the set-up step of `make test` (`make deps`), then the same again, which
#   must install nothing; with NEWMACHINE_FULL=1 the whole `make test`.
# The root made once is kept under NEWMACHINE_CACHE (default
# /var/cache/zq5082-newmachine), keyed by the suite, the mirror and the
# package list; each run works in a copy of it, so the kept one stays new.
# The packages apt downloads there are kept beside it (apt-archives/), so a
# later run installs them again without fetching them again.
# Prints the time of each step.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
cache=${NEWMACHINE_CACHE:-/var/cache/zq5082-newmachine}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
full=${NEWMACHINE_FULL:-0}
suite=bookworm
# What a new machine has: g++, CMake, GoogleTest and GoogleMock, Google Benchmark, Python, git.
packages="g++ make cmake libgtest-dev libgmock-dev libbenchmark-dev python3 git ca-certificates"
# The mirror apt uses here.
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" {print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
security=${mirror%/debian}/debian-security

[ "$(id -u)" = 0 ] || { echo "newmachine: needs root (debootstrap, chroot)"; exit 1; }
command -v debootstrap >/dev/null || { echo "newmachine: debootstrap missing (tools/deps.sh ci)"; exit 1; }
lap_start=$(date +%s)
lap() { local now; now=$(date +%s); echo "newmachine: $1: $((now - lap_start)) s"; lap_start=$now; }

key=$(printf '%s\n' "$suite" "$mirror" "minbase" $packages | sha256sum | cut -c1-16)
kept="$cache/root-$key"
mkdir -p "$cache"
exec 9> "$cache/.lock"
flock 9
if [ ! -e "$kept/.complete" ]; then
  rm -rf "$kept" "$kept.new"
  echo "newmachine: making the root in $kept ($suite from $mirror: $packages)"
  debootstrap --variant=minbase --include="$(echo $packages | tr ' ' ,)" "$suite" "$kept.new" "$mirror" \
    > "$cache/debootstrap-$key.log" 2>&1 || { tail -30 "$cache/debootstrap-$key.log"; exit 1; }
  cat > "$kept.new/etc/apt/sources.list" <<SOURCES
deb $mirror $suite main
deb $mirror $suite-updates main
deb $security $suite-security main
SOURCES
  rm -rf "$kept.new/var/cache/apt/archives/"*.deb "$kept.new/var/lib/apt/lists/"*
  mv "$kept.new" "$kept"
  touch "$kept/.complete"
  lap "debootstrap (made the root, kept)"
else
  echo "newmachine: reusing the root $kept"
fi
# The lock is held to the end: the kept downloads are shared too.

work=$(mktemp -d /var/tmp/zq5082-newmachine.XXXXXX)
root="$work/root"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R -l "${mounted[$i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
cp -a "$kept" "$root"
# What every installed machine has beside its packages: its name and the
# loopback names (debootstrap leaves /etc/hosts to the installer).
echo newmachine > "$root/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tnewmachine\n::1\tlocalhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"
lap "copied the root"
for m in proc sys dev; do
  mkdir -p "$root/$m"
  case $m in
  proc) mount -t proc proc "$root/proc" ;;
  sys) mount -t sysfs sys "$root/sys" ;;
  # With what is mounted below it: /dev/pts, /dev/shm (Chromium needs it).
  dev) mount --rbind /dev "$root/dev"; mount --make-rslave "$root/dev" ;;
  esac
  mounted+=("$root/$m")
done
# apt's downloads, kept between runs (apt-get keeps what it fetched).
mkdir -p "$cache/apt-archives/partial"
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
mounted+=("$root/var/cache/apt/archives")
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q --no-checkout "$src" "$root/src/zq5082"
git -C "$root/src/zq5082" checkout -q "$(git -C "$src" rev-parse HEAD)"
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb sh -c "cd /src/zq5082 && $1"
}

# Each step's whole output stays in NEWMACHINE_LOGS (default $cache/logs).
logs=${NEWMACHINE_LOGS:-$cache/logs}
mkdir -p "$logs"
in_root "make demo JOBS=$jobs" > "$work/demo.log" 2>&1 || { cp "$work/demo.log" "$logs/"; tail -60 "$work/demo.log"; exit 1; }
grep -q 'deps.sh: installing' "$work/demo.log" || { echo "newmachine: make demo installed nothing?"; tail -30 "$work/demo.log"; exit 1; }
tail -n 12 "$work/demo.log"
lap "make demo (set-up, build of the library, simulator and demo, the run)"

in_root "make deps" > "$work/deps.log" 2>&1 || { tail -60 "$work/deps.log"; exit 1; }
lap "the set-up step of make test (make deps: build, tests and panel groups, the locale)"
start_ns=$(date +%s%N)
in_root "make deps" > "$work/deps2.log" 2>&1 || { cat "$work/deps2.log"; exit 1; }
again_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
[ ! -s "$work/deps2.log" ] || { echo "newmachine: the second set-up said something:"; cat "$work/deps2.log"; exit 1; }
in_root "ZQ_DEPS=print make test" | tail -n 1 | grep -qx 'all there: nothing to install' ||
  { echo "newmachine: after the set-up, make test would still install:"; in_root "ZQ_DEPS=print make test"; exit 1; }
echo "newmachine: the set-up again installed nothing and took $again_ms ms (make and the script)"

if [ "$full" = 1 ]; then
  status=0
  in_root "make test JOBS=$jobs" > "$work/test.log" 2>&1 || status=$?
  cp "$work/test.log" "$logs/test.log"
  [ "$status" = 0 ] || { tail -80 "$work/test.log"; echo "newmachine: the whole log: $logs/test.log"; exit 1; }
  grep -E 'tests passed|did not run|Skipped' "$work/test.log" || true
  ! grep -q '(Skipped)' "$work/test.log" || { echo "newmachine: a test skipped"; exit 1; }
  lap "make test"
fi
echo "newmachine: passed"
