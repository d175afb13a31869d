#!/bin/sh
# deps.sh GROUP...: the Debian packages each part of the tree needs, in one
# place. `make demo`, `make test` and .ci/run all call it with the groups they
# need; it installs what is missing, or says how.
#
#   demo     what `make demo` builds: the library, the simulator, the demo (the
#            configure step also needs GoogleTest and the command line's
#            header-only libraries)
#   build    the rest of the build: the panel's HTTP server, line editing
#   tests    what the tests run: Python with pytest, venv and numpy, the VXI-11
#            clients written elsewhere (lxi-tools needs netbase's /etc/protocols),
#            `ip` for their network namespace, rpcinfo (rpcbind; the tests
#            run it in a network namespace of their own, so a running daemon
#            is in nobody's way) and tshark for the simulator's wire checks, and
#            the comma-decimal locale de_DE.UTF-8
#   panel    the panel's page test: Chromium (without its recommendations)
#   bench    Google Benchmark, for `make bench`
#   ci       what only .ci/run uses: clang and its fuzzer run-time, lintian for
#            the package, debootstrap for the new-machine root, ccache so the
#            builds of one run (and of the runs after it) share their compiles
#   windows  the Windows kits: mingw-w64, Wine, llvm-dlltool, NSIS, zip
#            (without their recommendations: fonts, Mono, Gecko)
#
# A package is one word in its group's list below.
#
# What is missing is installed with apt-get (after one `apt-get update`) when
# the caller is root, or through `sudo -n` where that needs no password.
# Otherwise the needed command is printed and the script exits with status 2.
# When everything is there it installs nothing and asks nothing.
#
# ZQ_DEPS=print  only print what the groups need and what is missing (exit 0)
# ZQ_DEPS=off    check nothing (exit 0)
set -eu

deps_demo="cmake make g++ libgtest-dev libgmock-dev nlohmann-json3-dev"
deps_build="pkg-config libedit-dev libcpp-httplib-dev"
deps_tests="python3 python3-pytest python3-venv python3-numpy python3-pyvisa-py lxi-tools rpcbind tshark iproute2 netbase locales"
deps_panel="chromium"
deps_bench="libbenchmark-dev"
deps_ci="clang libclang-rt-14-dev lintian debootstrap ccache"
deps_windows="googletest mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64 llvm nsis zip"
# Groups installed without the packages they only recommend.
lean_groups="panel windows"
# The locale the tests group needs beside its packages.
test_locale=de_DE.UTF-8

mode=${ZQ_DEPS:-install}
case "$mode" in
install|print) ;;
off) exit 0 ;;
*) echo "deps.sh: ZQ_DEPS is '$mode'; it takes install, print or off" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || { echo "usage: deps.sh GROUP... (demo build tests panel bench ci windows)" >&2; exit 2; }

groups=
for g in "$@"; do
    case " demo build tests panel bench ci windows " in
    *" $g "*) groups="$groups $g" ;;
    *) echo "deps.sh: no group '$g' (demo build tests panel bench ci windows)" >&2; exit 2 ;;
    esac
done

wanted=
for g in $groups; do
    eval "wanted=\"\$wanted \$deps_$g\""
done
# One query for every package: "ii " (or "hi ", held) marks an installed one.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' $wanted 2>/dev/null | sed -n 's/^.i.  *//p' || true)
installed=$(echo $installed)
missing=
lean_missing=
for g in $groups; do
    eval "list=\$deps_$g"
    for p in $list; do
        case " $installed $missing $lean_missing " in
        *" $p "*) continue ;;
        esac
        case " $lean_groups " in
        *" $g "*) lean_missing="$lean_missing $p" ;;
        *) missing="$missing $p" ;;
        esac
    done
done
missing=${missing# }
lean_missing=${lean_missing# }

need_locale=
case " $groups " in
*" tests "*)
    # locale -a spells it de_DE.utf8.
    want=$(echo "$test_locale" | sed 's/\.UTF-8$/.utf8/')
    locale -a 2>/dev/null | grep -qix "$want" || need_locale=$test_locale ;;
esac

locale_line="sed -i 's/^# *$test_locale UTF-8/$test_locale UTF-8/' /etc/locale.gen; grep -q '^$test_locale UTF-8' /etc/locale.gen || echo '$test_locale UTF-8' >> /etc/locale.gen; locale-gen"

if [ "$mode" = print ]; then
    for g in $groups; do
        eval "echo \"$g: \$deps_$g\""
    done
    [ -z "$need_locale" ] || echo "tests: the locale $test_locale"
    if [ -z "$missing$lean_missing$need_locale" ]; then
        echo "all there: nothing to install"
    else
        [ -z "$missing" ] || echo "to install: sudo apt-get install -y $missing"
        [ -z "$lean_missing" ] || echo "to install: sudo apt-get install -y --no-install-recommends $lean_missing"
        [ -z "$need_locale" ] || echo "to make the locale: sudo sh -c \"$locale_line\""
    fi
    exit 0
fi

[ -n "$missing$lean_missing$need_locale" ] || exit 0

as_root=
if [ "$(id -u)" = 0 ]; then
    as_root=" "
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root="sudo -n"
fi
if [ -z "$as_root" ]; then
    echo "deps.sh: missing for${groups}:${missing:+ $missing}${lean_missing:+ $lean_missing}${need_locale:+ (locale $need_locale)}" >&2
    echo "Install them with (then run make again):" >&2
    if [ -n "$missing$lean_missing" ]; then
        if [ -n "$lean_missing" ] && [ -n "$missing" ]; then
            echo "  sudo apt-get install -y $missing && sudo apt-get install -y --no-install-recommends $lean_missing" >&2
        elif [ -n "$lean_missing" ]; then
            echo "  sudo apt-get install -y --no-install-recommends $lean_missing" >&2
        else
            echo "  sudo apt-get install -y $missing" >&2
        fi
    fi
    [ -z "$need_locale" ] || echo "  sudo sh -c \"$locale_line\"" >&2
    exit 2
fi

if [ -n "$missing$lean_missing" ]; then
    echo "deps.sh: installing${missing:+ $missing}${lean_missing:+ $lean_missing}"
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    [ -z "$missing" ] || $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
    [ -z "$lean_missing" ] || $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $lean_missing
fi
if [ -n "$need_locale" ]; then
    echo "deps.sh: making the locale $need_locale"
    $as_root sh -c "$locale_line" >/dev/null
fi
