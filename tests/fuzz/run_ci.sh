#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (FUZZ_OUT) and runs
# each briefly over its seed corpus: the init-file loader over saved files, the
# reply conversions of every query kind, the list-reply parser, the
# resource-name parser, the find-expression matcher and the reader of mDNS and
# portmapper answers of the LAN search over their corpora in
# tests/fuzz/corpus/. A crash, a sanitizer report or a failed check of a target
# fails CI.
#
# FUZZ_SECONDS sets the length of all runs together (default 60): two fifths
# for the init file, the rest shared by the other six targets.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=${FUZZ_OUT:-build-fuzz}
total=${FUZZ_SECONDS:-60}
seconds=$((total * 2 / 5))
others=$(((total - seconds) / 6))
[ "$others" -ge 1 ] || others=1
sources=(drv/init_file.cpp drv/number_scan.cpp drv/store.cpp drv/text_encoding.cpp error/stack.cpp platform/visa/failure_cause.cpp platform/engine/locks.cpp tests/fuzz/initfile_fuzz.cpp tests/fuzz/link_stubs.cpp)

# clang has no GBK execution character set, so the sources are converted to GBK
# first; their string literals then pass through as GBK bytes, as with gcc's
# -fexec-charset=GBK.
rm -rf "$out/src" "$out/corpus"
mkdir -p "$out/src" "$out/corpus"
converted=()
for s in "${sources[@]}"; do
  mkdir -p "$out/src/$(dirname "$s")"
  iconv -f UTF-8 -t GBK "$s" > "$out/src/$s"
  converted+=("$out/src/$s")
done

clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Wno-invalid-source-encoding \
  -I include -I . -I tests/fuzz -DZQ_BUILDING_LIBRARY \
  "${converted[@]}" -o "$out/initfile_fuzz"

ZQ5082_FUZZ_SEED_DIR="$out/corpus" "$out/initfile_fuzz"

# The labels must have come out as GBK, as the library writes them.
expected=$(printf ' * 初始化参数的存盘文件' | iconv -f UTF-8 -t GBK | od -An -tx1)
actual=$(sed -n 3p "$out/corpus/seed0.ini" | tr -d '\n' | od -An -tx1)
if [ "$expected" != "$actual" ]; then
  echo "init file fuzz: the fuzz build does not write GBK labels" >&2
  exit 1
fi

# The target writes each input to a file, as the loader reads files: keep them in memory.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Two thirds of the time on inputs of at most 4 KiB (the comment block, the
# scalars and the start of the first list, fast to mutate), the rest on whole
# files, which reach the lists' ends and the boolean and enumeration entries.
run() {
  "$out/initfile_fuzz" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$out/" "$@" "$out/corpus"
}
run -max_total_time=$((seconds * 2 / 3)) -max_len=4096
run -max_total_time=$((seconds - seconds * 2 / 3))

# The other targets link the whole core, converted to GBK the same way, headers
# and row lists included.
rm -rf "$out/tree" "$out/obj"
mkdir -p "$out/obj"
for d in include rows error scpi drv common platform tests/fuzz; do
  find "$d" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.def' \) | while read -r f; do
    mkdir -p "$out/tree/$(dirname "$f")"
    iconv -f UTF-8 -t GBK "$f" > "$out/tree/$f"
  done
done
flags=(-std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all
       -Wno-invalid-source-encoding -I "$out/tree/include" -I "$out/tree" -I "$out/tree/tests/fuzz"
       -DZQ_BUILDING_LIBRARY)
# The VXI-11 and USBTMC back-ends are left out: the targets reach no instrument.
find "$out/tree/error" "$out/tree/scpi" "$out/tree/drv" "$out/tree/common" "$out/tree/platform" -name '*.cpp' |
  grep -Ev '/(vxi11_backend|onc_rpc|usbtmc_backend)\.cpp$' | sort | xargs -P 2 -I{} sh -c 'clang++ "$@" -fsanitize=fuzzer-no-link -c "{}" -o "'"$out"'/obj/$(echo "{}" | tr / _).o"' _ "${flags[@]}"
for t in reply list_reply resource_name find_expr session_record dns_message; do
  clang++ "${flags[@]}" -fsanitize=fuzzer "$out/tree/tests/fuzz/${t}_fuzz.cpp" "$out"/obj/*.o -ldl -o "$out/${t}_fuzz"
done

for t in reply list_reply resource_name find_expr session_record dns_message; do
  rm -rf "$out/corpus-$t"
  cp -r "tests/fuzz/corpus/$t" "$out/corpus-$t"
  "$out/${t}_fuzz" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -max_len=40000 \
    -artifact_prefix="$out/$t-" -max_total_time="$others" "$out/corpus-$t"
done
