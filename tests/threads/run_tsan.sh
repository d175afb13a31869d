#!/usr/bin/env bash
# The thread tests under ThreadSanitizer: the library's code and that one test
# program only, so the CI stage stays short. Any race reported fails it.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build-tsan}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$BUILD" -DZQ_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target thread_tests zq5082-sim
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/threads/tsan.supp ${TSAN_OPTIONS:-}"
cd "$BUILD" && ctest --output-on-failure -j "$JOBS" -L threads
