#!/usr/bin/env bash
# The win64 installer under Wine: installs silently (/S) into the prefix in
# WINEPREFIX, puts every file of the kit in Program Files, registers the
# uninstaller and adds bin to the system PATH; the installed simulator then
# serves the installed command-line tool (raw socket and VXI-11, found through
# PATH) and the demo; the silent uninstaller removes what it installed and
# nothing else. Usage: install_test.sh SETUP.exe STAGE_DIR (run_ci.sh passes them).
set -euo pipefail
setup=$1 stage=$2
wine=${WINE:-/usr/lib/wine/wine64}
limit=${WINE_TIMEOUT:-120}
dir="C:\\Program Files\\ZQ5082drive"
root="$WINEPREFIX/drive_c/Program Files/ZQ5082drive"
uninst_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZQ5082drive'
env_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
fail() { echo "install test: $*" >&2; exit 1; }
reg_value() { timeout "$limit" "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }

rm -rf "$root"
timeout "$limit" "$wine" "$setup" /S || fail "the silent install failed (status $?)"
(cd "$stage" && find . -type f) | while read -r f; do
  cmp -s "$stage/$f" "$root/$f" || fail "$f is missing or differs in $root"
done
[ -f "$root/uninstall.exe" ] || fail "no uninstaller"
[ "$(reg_value "$uninst_key" UninstallString)" = "\"$dir\\uninstall.exe\"" ] || fail "the uninstaller is not registered"
[ "$(reg_value "$uninst_key" QuietUninstallString)" = "\"$dir\\uninstall.exe\" /S" ] || fail "no quiet uninstall string"
path=$(reg_value "$env_key" Path)
case ";$path;" in *";$dir\\bin;"*) ;; *) fail "bin is not on the system PATH: $path" ;; esac
echo "install test: installed files, uninstaller and PATH checked"

# Programs started from here get the prefix's PATH, so the tools are found by name.
export ZQ5082_POPUP=off ZQ5082_VISA_LIBRARY=builtin
timeout "$limit" "$wine" "$dir\\bin\\zq5082-sim.exe" --port 0 --vxi11-port 0 --portmapper-port 0 --run \
  cmd /c 'zq5082.exe -r %ZQ5082_VXI11_RESOURCE% freq 3e9 && zq5082.exe -r %ZQ5082_VXI11_RESOURCE% freq && zq5082-demo.exe' \
  > "$WINEPREFIX/install_run.txt" || { cat "$WINEPREFIX/install_run.txt"; fail "the installed tools failed against the installed simulator"; }
tr -d '\r' < "$WINEPREFIX/install_run.txt" | grep -qx '3 GHz' || fail "the installed zq5082 read back no 3 GHz over VXI-11"
grep -q 'demo finished: all steps ok' "$WINEPREFIX/install_run.txt" || fail "the installed demo failed"
timeout "$limit" "$wine" "$dir\\bin\\zq5082.exe" --sim idn | grep -q 'ZQ5082' || fail "zq5082 --sim found no simulator beside it"
echo "install test: the installed simulator served the installed zq5082 (VXI-11, --sim) and the demo"

echo "mine" > "$root/notes.txt"
# The uninstaller copies itself away and runs from there, so it is waited for.
timeout "$limit" "$wine" "$dir\\uninstall.exe" /S || fail "the silent uninstall failed"
for _ in $(seq 100); do [ -e "$root/bin" ] || [ -e "$root/uninstall.exe" ] || break; sleep 0.3; done
[ ! -e "$root/bin" ] || fail "the uninstaller left bin"
[ -f "$root/notes.txt" ] || fail "the uninstaller removed a file it did not install"
[ -z "$(reg_value "$uninst_key" UninstallString)" ] || fail "the uninstaller is still registered"
case ";$(reg_value "$env_key" Path);" in *";$dir\\bin;"*) fail "bin is still on the PATH" ;; esac
rm -rf "$root"
echo "install test: uninstalled; other files kept"
