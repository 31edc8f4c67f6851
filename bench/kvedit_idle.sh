#!/usr/bin/env bash
# KvEdit at rest: the editor on a sample game of its own with the workspace and the reef open,
# left alone under a private X server; the share of one core it uses over a few seconds, read
# from /proc (user and system time of the process). Goal: under 5 %.
#
#   bench/kvedit_idle.sh        kvedit, its samples and kv_string from $KV_BUILD_DIR (default build)
#   KV_BENCH_SECONDS=n          seconds measured (default 10), after 8 s for the start
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KV_BUILD_DIR:-build}"
seconds="${KV_BENCH_SECONDS:-10}"
if [ ! -x "$build/bin/kvedit" ] || [ ! -f "$build/bin/kv_string.txt" ]; then
  echo "kvedit_idle.sh: build kvedit, kv_resources and its sample tools in $build first" >&2
  exit 1
fi
bin="$(cd "$build/bin" && pwd)"
work="$(mktemp -d)"
server=""
editor=""
cleanup() {
  [ -n "$editor" ] && kill "$editor" 2>/dev/null && wait "$editor" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The editor writes its profile and log: a sample game of its own.
bash samples/game/make_game.sh "$bin" "$work/game" "$work/config" >/dev/null
# A private X server on a display it picks itself.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 200); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "kvedit_idle.sh: the X server did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")" KORVESSA_CONFIG="$work/config" KV_STRING="$bin/kv_string.txt" \
  "$bin/kvedit" "$work/game/CUSTOM/sample.wrs" "$work/game/CUSTOM/reef.NVD" >/dev/null 2>&1 &
editor=$!
sleep 8
ticks() { awk '{ print $14 + $15 }' "/proc/$editor/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
s0=$(date +%s%N)
sleep "$seconds"
t1=$(ticks)
s1=$(date +%s%N)
awk -v t="$((t1 - t0))" -v hz="$hz" -v ns="$((s1 - s0))" \
  'BEGIN { printf "kvedit idle with the reef open: %.1f %% of a core (goal: under 5)\n", 100 * t / hz / (ns / 1e9) }'
