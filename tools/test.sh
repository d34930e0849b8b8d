#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the engine, application and
# command-line suites under AddressSanitizer and UndefinedBehaviorSanitizer, a
# fixed-seed fuzzing run of the document readers, then every test (engine,
# application, command-line and window tests; window tests start their own Xvfb when
# no display is set; the desktop tests install into a staging folder, build the
# Debian package and install and remove it with apt).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD"

# The model's randomized and memory tests, the application's and the command-line
# tool's must also hold with every access checked.
cmake -S . -B "$BUILD-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMIN_SANITIZE=ON -DVELLUMIN_BENCH=OFF
cmake --build "$BUILD-asan" --target engine_tests app_tests cli_tests vellumin-cli
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
ASAN_OPTIONS=detect_leaks=1 "$BUILD-asan/bin/engine_tests" --gtest_brief=1
# Qt's dialogs draw off screen here. The crash handler's tests fault on purpose, and
# the sanitizers own those signals: they run in the plain build (ctest below).
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 "$BUILD-asan/bin/app_tests" --gtest_brief=1 \
  --gtest_filter='-CrashHandler.*'
# The command-line tool's exports leave two 56-byte blocks of the GL driver's own
# (allocated in the driver, which is unloaded before the leak check can name it), so
# its runs are checked for every bad access but not for leaks.
ASAN_OPTIONS=detect_leaks=0 "$BUILD-asan/bin/cli_tests" --gtest_brief=1

# The document readers face hostile files: fuzz them under the sanitizers, from a fixed
# seed so every run of the suite tries the same inputs (tools/fuzz.sh alone explores).
FUZZ_RUNS=${FUZZ_RUNS:-40000} bash tools/fuzz.sh

ctest --test-dir "$BUILD" --output-on-failure -j2
