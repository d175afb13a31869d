#!/usr/bin/env bash
# Builds the init-file loader's libFuzzer target with clang into build-fuzz/ and
# runs it briefly over a seed corpus of saved files. A crash, a sanitizer report
# or a failed check of the target fails CI.
#
# FUZZ_SECONDS sets the length of the runs together (default 30).
set -euo pipefail
cd "$(dirname "$0")/../.."

out=build-fuzz
seconds=${FUZZ_SECONDS:-30}
sources=(drv/init_file.cpp drv/number_scan.cpp drv/store.cpp error/stack.cpp tests/fuzz/initfile_fuzz.cpp tests/fuzz/link_stubs.cpp)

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
