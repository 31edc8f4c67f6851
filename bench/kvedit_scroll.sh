#!/usr/bin/env bash
# KvEdit's map scrolled by the thumb of its vertical scroll bar, from the hand to the screen,
# under a private X server, on the busy mission (100 x 100, eight players, 7,400 objects, made by
# bench/tools/kv_busy_mission.cpp) of a sample game of its own: slow drags of the thumb, 2 and
# 5 pixels a move, a move every 25 ms, through the server's test extension as a user's hand
# would (bench/wx/xdrive.cpp), while the map beside the bar is watched on the screen. Per row:
# the frames the map showed against the moves (goal: a frame at every move), the longest wait
# for a frame from the first move on (goal: under 100 ms, the worst drag), and the processor
# time the editor took per move (the median drag). The editor, the X server and the watcher each
# run on a core of their own, taken from the cores the script may use (run it under
# `taskset -c 5-7` to choose them): the editor on the last, the X server on the one before, the
# watcher on the one before that; on two cores the X server and the watcher share one, on one
# core all three share it (bench/kvedit_x.sh, kvx_place).
#
#   bench/kvedit_scroll.sh [editor build ...]
#       each build's kvedit measured in turn in the same run, on the same game and mission
#       (default: the tools' build), e.g. an untouched build beside this one
#   KV_BUILD_DIR=dir      the build of the tools: kv_xdrive, kv_busy_mission and the sample game's
#                         makers (default build)
#   KV_BENCH_REPS=n       drags per row (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
reps="${KV_BENCH_REPS:-3}"
. bench/kvedit_x.sh
# The watcher looks at the screen about every millisecond and the X server answers each look:
# beside the editor they would take its processor, and its frames would be theirs to show.
kvx_place
kvx_setup kvedit_scroll.sh "$@"
# A point on the map the editor opens: the bar is the first one right of it, and the map around
# it is watched.
mx=600 my=400

largest() { printf '%s\n' "$@" | sort -n | tail -n1; }
smallest() { printf '%s\n' "$@" | sort -n | head -n1; }

# A row: drags of `count` moves of `step` pixels, down then back up.
row() {  # build, step, count
  local b="$1" step="$2" count="$3" rep out dir f g c frames=() gaps=() cpus=()
  for rep in $(seq "$reps"); do
    dir=$(( rep % 2 == 1 ? 1 : -1 ))
    # (The toolkit of the pointer tool complains of having no window: nothing to show.)
    out="$("${kvx_on_watcher[@]}" "$tools/kv_xdrive" drag-thumb "$mx" "$my" $((dir * step)) \
      "$count" 25 "$editor" 2>/dev/null)" || { echo "$b: $step px a move: $out" >&2; return; }
    read -r f g _ c <<<"$out"
    frames+=("$f")
    gaps+=("$g")
    cpus+=("$(awk -v c="$c" -v n="$count" 'BEGIN { printf "%.1f", c / n }')")
  done
  printf '%s: thumb drag, %s px a move: frames %s of %s moves (fewest), longest wait %s ms (of %s),' \
    "$b" "$step" "$(smallest "${frames[@]}")" "$count" "$(largest "${gaps[@]}")" "${gaps[*]}"
  printf ' %s ms of processor a move (median of %s)\n' "$(kvx_median "${cpus[@]}")" "${cpus[*]}"
}

for b in "${builds[@]}"; do
  kvx_start_editor "$b" "$busy"
  row "$b" 2 50
  row "$b" 5 20
  kvx_stop_editor
done
echo "  goal: a frame at every move, no wait over 100 ms (the frames are counted on the X server's"
echo "  screen: on a loaded machine the server draws some late, and they count as missed)"
