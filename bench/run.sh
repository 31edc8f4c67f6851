#!/usr/bin/env bash
# Builds the tool set with its benchmarks and runs every one: the libraries and the AI compiler on
# generated data, our figures beside the well-known peers (bench_*), and the editor's start-up
# beside a bare window program (bench/kvedit_start.sh). The editor's window benchmarks draw
# through the toolkit, on a private X server.
#   KV_BUILD_DIR    build folder (default: build, shared with ./run.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# The image benchmark makes its pictures with the reference encoders (the fixtures group); the
# sound benchmark mixes beside SDL2 (the sound group); the sample game's texture set is written by
# the tests' helpers (the test group).
kv_install_deps build media bench fixtures sound gui test

build="${KV_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=ON >/dev/null
cmake --build "$build" -j "$(kv_jobs)"
# Each runs in a folder of its own: what a benchmark leaves behind stays out of the sources.
bin="$(cd "$build/bin" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
support="$PWD/tests/gui/support"
export KV_SOURCE_DIR="$PWD"  # where a benchmark finds the samples
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  case "$(basename "$b")" in
    bench_kvedit_*) (cd "$work" && "$support/xvfb_run.sh" 1600x1200x24 "$b" --benchmark_min_time=0.05) ;;
    *) (cd "$work" && "$b" --benchmark_min_time=0.05) ;;
  esac
done
echo "== bench/kvedit_start.sh"
KV_BUILD_DIR="$build" bash bench/kvedit_start.sh
