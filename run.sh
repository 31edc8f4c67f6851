#!/usr/bin/env bash
# Builds the tool set and runs the main job on the bundled samples: compiles the sample media
# project and the sample AI scripts, and opens the mission editor on the sample game (made at
# build) when there is a display; without one it prints the command that opens it. The
# benchmarks are bench/run.sh's.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
# The sample game's texture set is written by the tests' helpers (the test group).
kv_install_deps build media fixtures sound gui test

build="${KV_BUILD_DIR:-build}"
# Only what the job needs: no tests and no benchmarks.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(kv_jobs)"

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

# The mission editor on the sample game (build/samples/game, its settings in build/samples/config),
# started in build/samples: what it runs (the media compiler) writes its logs there.
echo "== kvedit: samples/game"
samples="$(cd "$build/samples" && pwd)"
kvedit_cmd=(env KORVESSA_CONFIG="$samples/config" "$(cd "$build/bin" && pwd)/kvedit")
if [ -f "$samples/game/CUSTOM/sample.wrs" ]; then
  kvedit_cmd+=("$samples/game/CUSTOM/sample.wrs")
fi
echo "The sample game's settings and workspace name $samples/game by its full path, so a copy of"
echo "that folder would still edit its files; make a sample game elsewhere with"
echo " samples/game/make_game.sh $build/bin <new game folder> <new settings folder>"
cd "$samples"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "${kvedit_cmd[@]}"
else
  echo "No display: to open the editor on the sample game, run"
  printf 'cd %q &&' "$samples"
  printf ' %q' "${kvedit_cmd[@]}"
  echo
fi
