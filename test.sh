#!/usr/bin/env bash
# Builds everything and runs every test with CTest.
#   KV_BUILD_DIR    build folder (default: build)
#   KV_CMAKE_ARGS   extra CMake arguments (the sanitizer run of .ci/run uses it)
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
kv_install_deps build media test bench fixtures sound gui

build="${KV_BUILD_DIR:-build}"
# Tests on, whatever ./run.sh left in a shared build folder.
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DKV_TESTS=ON ${KV_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "$(kv_jobs)"
ctest --test-dir "$build" -j "$(kv_jobs)" --output-on-failure --timeout 900
