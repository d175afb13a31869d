#!/usr/bin/env bash
# One Windows kit from a cross build: ZQ5082drive-VERSION-ARCH.zip and its
# installer ZQ5082drive-VERSION-ARCH-setup.exe (makensis) in OUT.
# Usage: windows_dist.sh ARCH (win64|win32) BUILD_DIR OUT_DIR VERSION
set -euo pipefail
cd "$(dirname "$0")/../.."

arch=$1 build=$2 version=$4
mkdir -p "$3"
out=$(cd "$3" && pwd)   # makensis reads paths from the script's folder
case $arch in
  win64) triplet=x86_64-w64-mingw32 ;;
  win32) triplet=i686-w64-mingw32 ;;
  *) echo "windows_dist.sh: ARCH is win64 or win32, not '$arch'" >&2; exit 2 ;;
esac
name=ZQ5082drive-$version-$arch
stage=$out/$name
rm -rf "$stage" "$out/$name.zip" "$out/$name-setup.exe"
mkdir -p "$stage/bin" "$stage/lib" "$stage/include" "$stage/examples" "$stage/docs"

for f in ZQ5082drive.dll zq5082.exe zq5082-sim.exe zq5082-demo.exe; do
  [ -f "$build/$f" ] || { echo "windows_dist.sh: $build/$f is missing (make windows)" >&2; exit 1; }
  "$triplet-strip" --strip-unneeded -o "$stage/bin/$f" "$build/$f"
done
for f in libZQ5082drive.dll.a ZQ5082drive.lib ZQ5082drive.def; do
  [ -f "$build/$f" ] || { echo "windows_dist.sh: $build/$f is missing (make windows; llvm for the .lib)" >&2; exit 1; }
  cp "$build/$f" "$stage/lib/"
done
cp include/ZQ5082drive.h "$stage/include/"
mkdir -p "$stage/python"
cp python/pyproject.toml "$stage/python/"
cp -r python/zq5082 python/_build "$stage/python/"
find "$stage/python" -name __pycache__ -prune -exec rm -rf {} +
cp examples/demo.c "$stage/examples/"
cp docs/*.md "$stage/docs/"
cp README.md "$stage/docs/README.md"
# Windows line ends, so every editor shows the texts as they are meant.
sed 's/$/\r/' tools/windows/README-Windows.md > "$stage/README-Windows.txt"

(cd "$out" && zip -qr -X "$name.zip" "$name")

# The uninstaller removes exactly the files it installed, then the folders
# left empty: never a folder's other contents.
files=$out/$name-files.nsh
(cd "$stage" &&
  find . -type f | sed 's|^\./||' | sort | sed 's|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|' &&
  find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | sed 's|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') > "$files"
makensis -V2 -DVERSION="$version" -DARCH="$arch" -DSTAGE="$stage" -DFILES="$files" \
  -DOUTFILE="$out/$name-setup.exe" tools/windows/installer.nsi
echo "windows-dist: $out/$name.zip $out/$name-setup.exe"
