#!/usr/bin/env bash
# KvEdit opening a mission as a modder feels it: the time from starting `kvedit <mission>` to its
# first drawn map (`--quit-after-start` closes the editor once the map is on the screen), under a
# private virtual X server, for the sample mission (64 x 64, two players) and the busy mission
# (100 x 100, eight players, 7,400 objects, made at build by bench/tools/kv_busy_mission.cpp),
# beside `kvedit` on nothing. Prints the median of each and what the missions add to the editor on
# nothing (goal for the busy mission: within 1 s), and beside it the document's own load of each
# mission (bench/tools/kv_busy_mission.cpp --time-open): the part of an open that is not showing.
#
#   bench/kvedit_open.sh        builds what it needs in $KV_BUILD_DIR (default build-rel, Release)
#   KV_BENCH_REPS=n             runs of each side; the median counts (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KV_BUILD_DIR:-build-rel}"
reps="${KV_BENCH_REPS:-5}"
if [ ! -x "$build/bin/kvedit" ] || [ ! -f "$build/samples/config/settings.conf" ] ||
   [ ! -f "$build/bench/busy/made" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BENCH=ON >/dev/null
  cmake --build "$build" -j "${KV_BUILD_JOBS:-3}" --target kvedit kvedit_sample kv_busy_mission \
    kv_busy_mission_data >/dev/null
fi
bin="$(cd "$build/bin" && pwd)"
samples="$(cd "$build/samples" && pwd)"
busy="$(cd "$build/bench/busy" && pwd)"

# The editor writes its profile and log: it runs on a copy of the sample game, and opens copies of
# the missions.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$samples/game" "$work/game"
cp "$busy"/BUSY.* "$work/game/CUSTOM/"
mkdir -p "$work/config"
sed "s|$samples/game|$work/game|g" "$samples/config/settings.conf" >"$work/config/settings.conf"
cp -R "$work/config" "$work/config.made"
reef="$(ls "$work/game/CUSTOM/"reef.* | grep -i '\.nvd$')"
big="$(ls "$work/game/CUSTOM/"BUSY.* | grep -i '\.nvd$')"

cat >"$work/measure.sh" <<INNER
set -euo pipefail
export KORVESSA_CONFIG="$work/config" KV_STRING="$bin/kv_string.txt"
fresh() {  # the settings as made: a run must not reopen the file the run before it opened
  rm -rf "$work/config" && cp -R "$work/config.made" "$work/config"
}
median() {  # median wall time in ms of $reps runs of the command
  local start end times=()
  for _ in \$(seq $reps); do
    fresh
    start=\$(date +%s%N)
    "\$@" >/dev/null 2>&1
    end=\$(date +%s%N)
    times+=(\$(( (end - start) / 1000000 )))
  done
  printf '%s\n' "\${times[@]}" | sort -n | awk '{ t[NR] = \$1 } END { print t[int((NR + 1) / 2)] }'
}
# One run of each first, so that all find their files in the page cache.
for m in "" "$reef" "$big"; do fresh; "$bin/kvedit" --quit-after-start \$m >/dev/null 2>&1; done
none=\$(median "$bin/kvedit" --quit-after-start)
reef=\$(median "$bin/kvedit" --quit-after-start "$reef")
big=\$(median "$bin/kvedit" --quit-after-start "$big")
loadReef=\$("$bin/kv_busy_mission" --time-open "$work/game" "$reef")
loadBig=\$("$bin/kv_busy_mission" --time-open "$work/game" "$big")
echo "kvedit on nothing, to its shown window:            \$none ms"
echo "kvedit <sample mission>, to its drawn map:         \$reef ms (+\$((reef - none)) ms; the document's load \$loadReef ms)"
echo "kvedit <busy mission 100x100>, to its drawn map:   \$big ms (+\$((big - none)) ms; the document's load \$loadBig ms; goal: within 1000 ms)"
INNER
xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/measure.sh"
