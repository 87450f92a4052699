#!/usr/bin/env bash
# Builds and runs every test twice: a RelWithDebInfo build in build/ and an
# AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/; the
# engine's thread tests once more under ThreadSanitizer in build-tsan/; then
# every libFuzzer target briefly on its seed corpus in build-fuzz/ (clang).
# Exits non-zero if anything fails to build or any test fails.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.."

scripts/deps.sh

# The GUI tests run real widgets without a display.
export QT_QPA_PLATFORM=offscreen

jobs=2
ctest_args=(--output-on-failure -j"$jobs" --timeout 300)

echo "== build (RelWithDebInfo)"
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
(cd build && ctest "${ctest_args[@]}")

echo "== build-asan (AddressSanitizer + UndefinedBehaviorSanitizer)"
# -O1 keeps the sanitized build and its test run quick; assertions stay on.
cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DSORVANE_SANITIZE=ON
cmake --build build-asan -j"$jobs"
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest "${ctest_args[@]}")

echo "== build-tsan (ThreadSanitizer: the engine's threads)"
# The classification thread with tag commands, and the mail workers, the
# classifier and the driver against real servers. Qt's own libraries are not
# instrumented: no data crosses threads through Qt's event queue.
cmake -G Ninja -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_TSAN=ON
cmake --build build-tsan -j"$jobs" --target filter_tests integration_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/filter/filter_tests --gtest_brief=1
# The tests that run sorvane-cli itself (cli_tests) are left out: it asks the
# desktop for its mail program through a child process, which shares the
# parent's memory until it starts (vfork) and leaves the thread checker with
# false races. The same engine runs in-process in the integration tests.
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/integration/integration_tests --gtest_brief=1

echo "== build-fuzz (libFuzzer targets under ASan + UBSan, clang)"
# A smoke run: each target FUZZ_SECONDS seconds on its seed corpus.
cmake -G Ninja -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DSORVANE_FUZZ=ON -DSORVANE_TESTS=ON -DFUZZ_SECONDS=30
cmake --build build-fuzz -j"$jobs"
(cd build-fuzz &&
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest "${ctest_args[@]}" -L fuzz)

echo "== all tests passed"
