#!/usr/bin/env bash
# Builds everything and runs every test with CTest.
#   KV_BUILD_DIR    build folder (default: build)
#   KV_CMAKE_ARGS   extra CMake arguments (the sanitizer run of .ci/run uses it)
#   KV_BUILD_LOG    a file that also gets the build's output (.ci/run looks for warnings in it)
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
kv_install_deps build media test bench fixtures sound gui

build="${KV_BUILD_DIR:-build}"
# Tests on, whatever ./run.sh left in a shared build folder; the build type stays the one the
# folder has (Release after ./run.sh, RelWithDebInfo in a new one).
# shellcheck disable=SC2086
cmake -S . -B "$build" -G Ninja -DKV_TESTS=ON ${KV_CMAKE_ARGS:-} >/dev/null
if [ -n "${KV_BUILD_LOG:-}" ]; then
  cmake --build "$build" -j "$(kv_jobs)" 2>&1 | tee "$KV_BUILD_LOG"
else
  cmake --build "$build" -j "$(kv_jobs)"
fi
ctest --test-dir "$build" -j "$(kv_jobs)" --output-on-failure --timeout 900
