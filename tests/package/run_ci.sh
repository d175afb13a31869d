#!/usr/bin/env bash
# The Debian package and the wheel as users install them (CI, as root; it
# installs into this machine and removes again):
# - `make package` from the tree; the .deb's installed size under 15 MB;
# - lintian: no error, and no warning beyond those docs/platform.md explains;
# - `apt-get install ./zq5082drive_*.deb`, then the installed zq5082 --version,
#   zq5082 --sim idn, the installed panel's module and `import zq5082`;
# - removal leaves none of its files;
# - the wheel from the package's Release build in a fresh venv: zq5082
#   --version and zq5082-sim --help from the venv's PATH.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${PACKAGE_BUILD:-build-package}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
limit_kb=15360
# The lintian warnings docs/platform.md explains, one tag a line.
explained="link-to-shared-library-in-wrong-package
package-name-doesnt-match-sonames
pkg-config-unavailable-for-cross-compilation"

[ "$(id -u)" = 0 ] || { echo "package: needs root (it installs the package)"; exit 1; }
if dpkg-query -W -f='${Status}' zq5082drive 2>/dev/null | grep -q 'install ok installed'; then
  echo "package: zq5082drive is installed on this machine already; remove it first"; exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; dpkg-query -W zq5082drive >/dev/null 2>&1 && apt-get purge -y -qq zq5082drive >/dev/null 2>&1 || true' EXIT

make --no-print-directory package PACKAGE_BUILD="$build" JOBS="$jobs" > "$scratch/make.log" 2>&1 ||
  { tail -50 "$scratch/make.log"; exit 1; }
! grep -q 'CMake Warning\|missing soname' "$scratch/make.log" || { grep -A5 'CMake Warning\|missing soname' "$scratch/make.log"; exit 1; }
deb=$(ls "$build"/package/zq5082drive_*.deb)
size_kb=$(dpkg-deb -f "$deb" Installed-Size)
echo "package: $(basename "$deb"): $(stat -c %s "$deb") bytes, installed $size_kb KiB"
[ "$size_kb" -lt "$limit_kb" ] || { echo "package: installs $size_kb KiB, the limit is $limit_kb"; exit 1; }
# Stripped: no debug sections in any ELF file.
mkdir "$scratch/root"
dpkg-deb -x "$deb" "$scratch/root"
for f in $(find "$scratch/root" -type f); do
  if head -c 4 "$f" | grep -q 'ELF'; then
    ! readelf -S "$f" | grep -q '\.debug_' || { echo "package: $f keeps debug information"; exit 1; }
  fi
done

lintian --tag-display-limit 0 "$deb" > "$scratch/lintian.txt" 2>&1 || true
grep -v 'running with root privileges' "$scratch/lintian.txt" || true
unexplained=$(grep -E '^[EW]: ' "$scratch/lintian.txt" | awk '{print $3}' | grep -vxF "$explained" || true)
[ -z "$unexplained" ] || { echo "package: lintian says what docs/platform.md does not explain: $unexplained"; exit 1; }

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" > "$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; exit 1; }
unset LD_LIBRARY_PATH PYTHONPATH ZQ5082_LIBRARY ZQ5082_SIM
installed_version=$(/usr/bin/zq5082 --version)
echo "package: installed: $installed_version"
want=$(sed -n '/^project/s/.* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ "$installed_version" = "zq5082 $want" ] || { echo "package: want zq5082 $want"; exit 1; }
(cd / && ZQ5082_VISA_LIBRARY=builtin /usr/bin/zq5082 --sim idn) | grep -q ZQ5082K
(cd / && /usr/bin/python3 -c 'import zq5082; print("package: python", zq5082.__version__, zq5082._library.library().path)')
[ -e /usr/lib/zq5082/zq5082-panel.so ] || { echo "package: no panel module"; exit 1; }
for page in zq5082 zq5082-sim; do
  zcat "/usr/share/man/man1/$page.1.gz" | grep -q "^$page .- " || { echo "package: no manual page of $page"; exit 1; }
done
status=0
/usr/bin/zq5082 -r TCPIP0::127.0.0.1::1::SOCKET panel --no-such-option 2> "$scratch/panel.txt" || status=$?
[ "$status" = 2 ] || { echo "package: the installed panel: status $status"; cat "$scratch/panel.txt"; exit 1; }

dpkg -L zq5082drive | sort > "$scratch/files"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zq5082drive > "$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; exit 1; }
left=$(while read -r f; do [ -f "$f" ] && echo "$f"; done < "$scratch/files" || true)
[ -z "$left" ] || { echo "package: left after removal: $left"; exit 1; }
! command -v zq5082 >/dev/null 2>&1 || [ "$(command -v zq5082)" != /usr/bin/zq5082 ] || { echo "package: zq5082 left"; exit 1; }
echo "package: installed, ran and removed"

# The wheel, from the same Release build, in a fresh venv.
wheel=$(sh python/make_wheel.sh "$build" "$scratch/wheel")
echo "wheel: $(basename "$wheel"): $(stat -c %s "$wheel") bytes"
/usr/bin/python3 -m venv "$scratch/venv"
"$scratch/venv/bin/pip" install --no-index --no-cache-dir --disable-pip-version-check -q "$wheel"
(
  export PATH="$scratch/venv/bin:$PATH"
  cd "$scratch"
  [ "$(command -v zq5082)" = "$scratch/venv/bin/zq5082" ]
  zq5082 --version | grep -qx "zq5082 $want"
  zq5082-sim --help | grep -q -- '--port'
  ZQ5082_VISA_LIBRARY=builtin zq5082 --sim idn | grep -q ZQ5082K
)
echo "wheel: zq5082 --version, zq5082-sim --help and zq5082 --sim idn from a fresh venv"
