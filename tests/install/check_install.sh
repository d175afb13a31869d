#!/bin/sh
# check_install.sh BUILD SOURCE
set -eu
build=$1
src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
sim_run() { sim=$1; shift; "$sim" --port 0 --run "$@"; }

echo "== install into $prefix"
cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"
for f in include/ZQ5082drive.h lib/libZQ5082drive.so lib/libZQ5082drive.so.0 bin/zq5082-sim \
         lib/pkgconfig/zq5082drive.pc lib/cmake/ZQ5082drive/ZQ5082driveConfig.cmake share/doc/zq5082drive/README.md \
         share/man/man1/zq5082.1.gz share/man/man1/zq5082-sim.1.gz; do
    [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
# A prefix the system does not search: the install says what it needs.
grep -q "export PKG_CONFIG_PATH=$prefix/lib/pkgconfig" "$scratch/install.log" ||
    { echo "the install does not say PKG_CONFIG_PATH"; cat "$scratch/install.log"; exit 1; }
grep -q -- "-Wl,-rpath,$prefix/lib" "$scratch/install.log" || { echo "the install does not say the run path"; exit 1; }
soname=$(objdump -p "$prefix/lib/libZQ5082drive.so" | sed -n 's/^ *SONAME *//p')
[ "$soname" = "libZQ5082drive.so.0" ] || { echo "soname: $soname"; exit 1; }

echo "== the installed programs run as they are, without LD_LIBRARY_PATH"
unset LD_LIBRARY_PATH
objdump -p "$prefix/bin/zq5082" | grep -q 'RUNPATH *\$ORIGIN/\.\./lib' || { echo "zq5082 has no relative run path"; exit 1; }
"$prefix/bin/zq5082" --help > /dev/null
"$prefix/bin/zq5082" --version | grep -q '^zq5082 [0-9]'
sim_run "$prefix/bin/zq5082-sim" "$prefix/bin/zq5082" idn | grep -q ZQ5082
# The panel's module, where it was built, is found and loaded from the prefix
# (its own refusal of a bad option, status 2, shows it ran); no other command loads it.
if [ -e "$build/cli/zq5082-panel.so" ]; then
    [ -e "$prefix/lib/zq5082/zq5082-panel.so" ] || { echo "missing after install: lib/zq5082/zq5082-panel.so"; exit 1; }
    status=0
    "$prefix/bin/zq5082" -r TCPIP0::127.0.0.1::1::SOCKET panel --no-such-option 2> "$scratch/panel.txt" || status=$?
    [ "$status" = 2 ] || { echo "installed zq5082 panel: status $status"; cat "$scratch/panel.txt"; exit 1; }
    ! objdump -p "$prefix/bin/zq5082" | grep -q 'NEEDED.*httplib' || { echo "zq5082 links the HTTP server"; exit 1; }
fi
# The Python package of the tree finds the tree's library.
PYTHONPATH="$prefix/lib/python3/dist-packages" python3 -c \
    "import zq5082, sys; p = zq5082._library.library().path; sys.exit(0 if p.startswith('$prefix') else 'loaded ' + p)"

echo "== the README's examples"
examples="$scratch/examples"
python3 "$src/tests/install/readme_examples.py" "$src/README.md" "$examples" > "$scratch/examples.txt"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
flags=$(pkg-config --cflags --libs zq5082drive)
ran=0
for name in $(cat "$scratch/examples.txt"); do
    file="$examples/$name"
    case "$name" in
    *.c) compile="cc -std=c99 -Wall -Wextra -Werror -pedantic-errors" ;;
    *.cpp) compile="c++ -std=c++17 -Wall -Wextra -Werror -pedantic-errors" ;;
    *) continue ;;
    esac
    if grep -q 'int main' "$file"; then
        # shellcheck disable=SC2086
        $compile "$file" $flags -Wl,-rpath,"$prefix/lib" -o "$file.bin"
        echo "-- $name"
        sim_run "$prefix/bin/zq5082-sim" "$file.bin"
        ran=$((ran + 1))
    else
        # shellcheck disable=SC2086
        $compile -c "$file" $(pkg-config --cflags zq5082drive) -o "$file.o"
    fi
done
[ "$ran" -gt 0 ] || { echo "the README has no C or C++ program"; exit 1; }

echo "== a CMake project with find_package"
cmake_example=$(grep '\.cmake$' "$scratch/examples.txt" | head -n 1 || true)
if [ -n "$cmake_example" ]; then
    project="$scratch/project"
    mkdir -p "$project"
    cp "$examples/$cmake_example" "$project/CMakeLists.txt"
    # The project builds the README's first C program as first.c.
    first_c=$(grep '\.c$' "$scratch/examples.txt" | head -n 1)
    cp "$examples/$first_c" "$project/first.c"
    cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" > "$scratch/cmake.log" ||
        { cat "$scratch/cmake.log"; exit 1; }
    cmake --build "$project/build" > "$scratch/cmake-build.log" || { cat "$scratch/cmake-build.log"; exit 1; }
    LD_LIBRARY_PATH="$prefix/lib" sim_run "$prefix/bin/zq5082-sim" "$project/build/first"
else
    echo "the README has no CMake example"
    exit 1
fi

echo "== the Debian package"
(cd "$build" && cpack > "$scratch/cpack.log") || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$build"/package/zq5082drive_*.deb | head -n 1)
dpkg-deb --info "$deb" | grep -q 'Package: zq5082drive'
dpkg -x "$deb" "$scratch/root"
for f in usr/include/ZQ5082drive.h usr/lib/libZQ5082drive.so.0 usr/bin/zq5082-sim usr/lib/pkgconfig/zq5082drive.pc \
         usr/lib/cmake/ZQ5082drive/ZQ5082driveTargets.cmake usr/share/doc/zq5082drive/README.md; do
    [ -e "$scratch/root/$f" ] || { echo "missing in the package: $f"; exit 1; }
done
[ -e "$scratch/root/usr/lib/python3/dist-packages/zq5082/__init__.py" ] || { echo "no Python package in the .deb"; exit 1; }
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -q 'activate-noawait ldconfig' ||
    { echo "the package does not trigger ldconfig"; exit 1; }
# The unpacked package's pkg-config file points into the unpacked tree.
PKG_CONFIG_PATH="$scratch/root/usr/lib/pkgconfig" pkg-config --cflags zq5082drive | grep -q "$scratch/root/usr"
echo "all consumers built and ran"
