#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds everything and runs the whole test suite.
#
# The tests are built without optimisation or debug information, in batches of sources (the quickest build from
# nothing on a small machine), with Qt's own checks switched on, which a release build leaves out, and under
# AddressSanitizer and UndefinedBehaviorSanitizer, so a read of freed memory or undefined behaviour fails the test
# that meets it.
# Benchmarks are built but not run here.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DVELMOR_SANITIZE=ON -DVELMOR_UNITY_BUILD=ON
cmake --build build-tests --parallel "$(nproc)"
# Leaks are not what this run looks for: Qt and the desktop libraries keep some memory until exit by design.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-tests --output-on-failure --parallel "$(nproc)" --timeout 300
