#!/usr/bin/env bash
# KvEdit at rest, and its select all, under a private X server with the pointer resting over the
# map, on a sample game of its own:
# - at rest: the share of one core the editor uses over a few seconds, read from /proc (user and
#   system time of the process), with the sample workspace and the reef open; with the busy
#   mission (100 x 100, eight players, 7,400 objects, made by bench/tools/kv_busy_mission.cpp)
#   open; and with the busy mission and everything in it selected (Ctrl+A). Goal: under 3 %.
# - select all on the busy mission: from the Ctrl+A key to the first change of the map on the
#   screen (the marks drawn), the median of a few starts of the editor. Goal: under 100 ms.
# The pointer and the key go through the X server's test extension as a user's would
# (bench/wx/xdrive.cpp).
#
#   bench/kvedit_idle.sh [editor build ...]
#       each build's kvedit measured in turn in the same run, on the same game and missions
#       (default: the tools' build), e.g. an untouched build beside this one
#   KV_BUILD_DIR=dir      the build of the tools: kv_xdrive, kv_busy_mission and the sample game's
#                         makers (default build)
#   KV_BENCH_SECONDS=n    seconds measured per row (default 10)
#   KV_BENCH_REPS=n       starts of the editor for select all (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${KV_BENCH_SECONDS:-10}"
reps="${KV_BENCH_REPS:-3}"
. bench/kvedit_x.sh
kvx_setup kvedit_idle.sh "$@"
# The middle of the screen lies on the map the editor opens; the rectangle around it is watched.
mx=800 my=600
watch=(600 450 400 300)

start_editor() {  # build, kvedit's arguments...
  kvx_start_editor "$@"
  # The pointer comes to rest over the map, and whatever its arrival started has ended.
  # (The toolkit of the pointer tool complains of having no window: nothing to show.)
  "$tools/kv_xdrive" move "$mx" "$my" 2>/dev/null
  sleep 3
}
share() {  # the share of a core kvedit uses over the measured seconds, in %
  local t0 t1 s0 s1 hz
  hz=$(getconf CLK_TCK)
  t0=$(awk '{ print $14 + $15 }' "/proc/$editor/stat")
  s0=$(date +%s%N)
  sleep "$seconds"
  t1=$(awk '{ print $14 + $15 }' "/proc/$editor/stat")
  s1=$(date +%s%N)
  awk -v t="$((t1 - t0))" -v hz="$hz" -v ns="$((s1 - s0))" \
    'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'
}

for b in "${builds[@]}"; do
  start_editor "$b" "$work/game/CUSTOM/sample.wrs" "$reef"
  echo "$b: at rest, pointer over the map, reef and workspace open: $(share) % of a core (goal: under 3)"
  kvx_stop_editor
  times=()
  for rep in $(seq "$reps"); do
    start_editor "$b" "$busy"
    if [ "$rep" = 1 ]; then
      echo "$b: at rest, pointer over the map, busy mission open:       $(share) % of a core (goal: under 3)"
    fi
    t="$("$tools/kv_xdrive" key-to-change "${watch[@]}" 2>/dev/null)" || t=timeout
    times+=("$t")
    if [ "$rep" = 1 ]; then
      sleep 3
      echo "$b: at rest, pointer over the map, busy, all selected:      $(share) % of a core (goal: under 3)"
    fi
    kvx_stop_editor
  done
  echo "$b: select all on the busy mission, key to screen:            $(kvx_median "${times[@]}") ms, median of ${times[*]} (goal: under 100)"
  echo "  beneath it: the document's own select all (bench_editor_view) and the wait of up to 40 ms for the view's next tick, which draws the marks"
done
