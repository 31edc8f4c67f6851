#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its corpus.
#   fuzz/run.sh 0     replay every corpus once through libFuzzer (CI replays them in the tests,
#                     through the replay driver, and only links the targets with libFuzzer)
#   fuzz/run.sh 60    fuzz each target for 60 seconds; new inputs go to build-fuzz/corpus-new/
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kv_install_deps build media fuzz
seconds="${1:-0}"
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DKV_FUZZ=ON -DKV_TESTS=OFF -DKV_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(kv_jobs)" --target fuzz_all
export KV_STRING="$PWD/$build/bin/kv_string.txt"
status=0
for src in fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  bin="$build/bin/fuzz_$name"
  corpus="fuzz/corpus/$name"
  ok=1
  if [ "$seconds" = 0 ]; then
    "$bin" -runs=0 "$corpus" >"$build/fuzz_$name.log" 2>&1 || { cat "$build/fuzz_$name.log"; ok=0; }
  else
    mkdir -p "$build/corpus-new/$name"
    "$bin" -max_total_time="$seconds" "$build/corpus-new/$name" "$corpus" || ok=0
  fi
  [ $ok = 1 ] || status=1
  echo "fuzz_$name: $([ $ok = 1 ] && echo ok || echo FAILED)"
done
exit $status
