#!/usr/bin/env bash
# Builds the tool set and runs the main job on the bundled samples.
# It runs the benchmarks (the libraries and the AI compiler on generated data, our figures beside
# the well-known peers), then compiles the sample media project and the sample AI scripts.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
# The image benchmark makes its pictures with the reference encoders (the fixtures group); the
# sound benchmark mixes beside SDL2 (the sound group).
kv_install_deps build media bench fixtures sound gui

build="${KV_BUILD_DIR:-build}"
# Only what the job needs: no tests, so no test fixtures and no test framework.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=ON >/dev/null
cmake --build "$build" -j "$(kv_jobs)"
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.05
done

# The sample media project, compiled with the media compiler in a copy under the build folder;
# then what it wrote: the record and source listings and the database pair.
echo "== respak32: samples/media"
respak32="$(cd "$build/bin" && pwd)/respak32"
work="$build/samples/media"
rm -rf "$work"
mkdir -p "$work"
cp -R samples/media/. "$work/"
(
  cd "$work"
  "$respak32" game.rps /D /LT
  for f in *.LGM *.LGS; do
    echo "-- $f"
    cat "$f"
  done
  echo "-- databases"
  ls -l ./*.NVD ./*.NVX
)

# The sample AI scripts, compiled with the AI compiler in a copy under the build folder; then what
# it wrote: both listings and the database pair.
echo "== kvaimake: samples/ai"
kvaimake="$(cd "$build/bin" && pwd)/kvaimake"
work="$build/samples/ai"
rm -rf "$work"
mkdir -p "$work"
cp -R samples/ai/. "$work/"
(
  cd "$work"
  "$kvaimake" ai.arb -L -D
  for f in AI.LGS AI.LGD; do
    echo "-- $f"
    cat "$f"
  done
  echo "-- database"
  ls -l AI.NVD AI.NVX
)
