#!/usr/bin/env bash
# The Windows kits in CI: cross-builds both with mingw-w64 and packs them
# (`make windows-dist`), checks the exports and calling conventions of each DLL
# and the MSVC import libraries against the public header, runs the x86_64 test
# programs and the demo under Wine against the simulator running natively on
# this host (raw socket and VXI-11) and the LAN search against simulators in
# network namespaces, then installs the win64 kit silently into
# the Wine prefix and drives the installed simulator with the installed tools.
# Each program runs once and with a time-out. The i686 kit is only checked
# statically: 32-bit programs cannot run here.
#
# SIM names the Linux simulator (default build/sim/zq5082-sim, from `make test`).
# WINE_TIMEOUT is the limit per program in seconds (default 600).
set -euo pipefail
cd "$(dirname "$0")/../.."

sim=${SIM:-build/sim/zq5082-sim}
limit=${WINE_TIMEOUT:-600}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
started=$(date +%s)
lap() { echo "windows: $1 after $(( $(date +%s) - started )) s"; }

version=$(sed -n '/^project/s/.* VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
make --no-print-directory windows-dist JOBS="$jobs" DIST=dist VERSION="$version"
lap "both kits (zip and installer), the programs and the x86_64 tests built"

python3 tests/abi/check_dll.py include/ZQ5082drive.h build-win64/ZQ5082drive.dll x86_64-w64-mingw32-objdump
python3 tests/abi/check_dll.py include/ZQ5082drive.h build-win32/ZQ5082drive.dll i686-w64-mingw32-objdump
readobj=$(command -v llvm-readobj || command -v llvm-readobj-14)
python3 tests/windows/check_msvc_lib.py include/ZQ5082drive.h build-win64/ZQ5082drive.lib win64 "$readobj"
python3 tests/windows/check_msvc_lib.py include/ZQ5082drive.h build-win32/ZQ5082drive.lib win32 "$readobj"

# A C client built against the 32-bit import library must import the plain names.
i686-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -pedantic -Werror -Iinclude tests/abi/c_client.c \
  -o build-win32/abi_c_client.exe -Lbuild-win32 -lZQ5082drive
if i686-w64-mingw32-objdump -p build-win32/abi_c_client.exe | grep -A100000 'DLL Name: ZQ5082drive.dll' |
   grep -E '^\s+[0-9a-f]+\s+[0-9]+\s+\S+@[0-9]+$'; then
  echo "windows: the 32-bit import library names decorated exports" >&2
  exit 1
fi
lap "exports and conventions checked"

export WINEPREFIX="$PWD/build-win64/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer prompts
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
mkdir -p "$WINEPREFIX"
"$wineserver" -p          # one server for every program below, started first
trap '"$wineserver" -k 2>/dev/null || true' EXIT
timeout "$limit" "$wine" wineboot -i >/dev/null 2>&1 || true
lap "Wine ready"

# Pop-ups without a test's capture go to stderr, never to a message box no one can close.
export ZQ5082_POPUP=off
failed=0
run() {
  local what=$1; shift
  local t0=$(date +%s)
  if timeout "$limit" "$@"; then
    echo "windows: $what passed in $(( $(date +%s) - t0 )) s"
  else
    echo "windows: $what FAILED (status $?) in $(( $(date +%s) - t0 )) s" >&2
    failed=1
  fi
}
run "unit tests" "$wine" build-win64/unit_tests.exe --gtest_brief=1
run "integration tests" "$sim" --port 0 --run "$wine" build-win64/integration_tests.exe --gtest_brief=1
run "demo" "$sim" --port 0 --run sh -c 'ZQ5082_VISA_LIBRARY=builtin "$0" "$1" "$ZQ5082_RESOURCE"' \
  "$wine" build-win64/zq5082-demo.exe
# The driver under Wine opens the native simulator over VXI-11 (TCPIP0::127.0.0.1,PORT::inst0::INSTR).
run "VXI-11 to the native simulator" "$sim" --port 0 --vxi11-port 0 --portmapper-port 0 --run sh -c \
  'ZQ5082_VISA_LIBRARY=builtin "$0" "$1" -r "$ZQ5082_VXI11_RESOURCE" freq 2e9 &&
   ZQ5082_VISA_LIBRARY=builtin "$0" "$1" -r "$ZQ5082_VXI11_RESOURCE" freq | tr -d "\r" | grep -qx "2 GHz"' \
  "$wine" build-win64/zq5082.exe
# The LAN search from Windows (broadcast and mDNS) against native simulators in
# network namespaces of their own; 77 (skipped, said why) where none can be made.
# Wine's server makes the programs' sockets, so the search needs a server started
# inside the search's own namespace: the shared one is stopped for this step and
# started again after it.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
run "LAN search from Windows" sh -c \
  'python3 tests/lan/wine_discovery.py "$0" build-win64/zq5082.exe "$1"; s=$?; [ $s -eq 0 ] || [ $s -eq 77 ]' \
  "$wine" "$sim"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w 2>/dev/null || true
"$wineserver" -p
run "installer" env WINE="$wine" WINE_TIMEOUT=120 tests/windows/install_test.sh \
  "dist/ZQ5082drive-$version-win64-setup.exe" "dist/ZQ5082drive-$version-win64"
lap "done"
exit $failed
