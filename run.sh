#!/usr/bin/env bash
# Builds the tool set and runs the main job on the bundled samples.
# The compilers are not built yet: this builds the libraries and runs their benchmarks, which
# exercise the libraries on generated data and print our figures beside the well-known peers.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
kv_install_deps build media test bench

build="${KV_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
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
  for f in SAMPLE.LGM SAMPLE.LGS; do
    echo "-- $f"
    cat "$f"
  done
  echo "-- database"
  ls -l SAMPLE.NVD SAMPLE.NVX
)
