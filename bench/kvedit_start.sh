#!/usr/bin/env bash
# KvEdit's start-up on the sample game to its first shown frame (`kvedit --quit-after-start`:
# string table, settings, log, the editor's databases and palettes, the splash, every bar and the
# icon list), beside a bare window program that shows an empty frame and closes, both under one
# virtual X server in the same run. Prints the best of each and their ratio.
#
#   bench/kvedit_start.sh       builds kvedit and the peer in $KV_BUILD_DIR (default build)
#   KV_BENCH_REPS=n             runs of each side; the best counts (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KV_BUILD_DIR:-build}"
reps="${KV_BENCH_REPS:-10}"
if [ ! -x "$build/bin/kvedit" ] || [ ! -x "$build/bin/bare_wx_frame" ] ||
   [ ! -f "$build/samples/config/settings.conf" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target kvedit bare_wx_frame kvedit_sample >/dev/null
fi
bin="$(cd "$build/bin" && pwd)"
samples="$(cd "$build/samples" && pwd)"

# The editor writes its profile and log: it runs on a copy of the sample game.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$samples/game" "$work/game"
mkdir -p "$work/config"
sed "s|$samples/game|$work/game|g" "$samples/config/settings.conf" >"$work/config/settings.conf"

cat >"$work/measure.sh" <<INNER
set -euo pipefail
best() {  # best wall time in ms of \$reps runs of the command
  local best=999999 start end ms
  for _ in \$(seq $reps); do
    start=\$(date +%s%N)
    "\$@" >/dev/null 2>&1
    end=\$(date +%s%N)
    ms=\$(( (end - start) / 1000000 ))
    [ "\$ms" -lt "\$best" ] && best=\$ms
  done
  echo "\$best"
}
# One run of each first, so that both find their libraries in the page cache.
"$bin/bare_wx_frame" >/dev/null 2>&1
KORVESSA_CONFIG="$work/config" KV_STRING="$bin/kv_string.txt" "$bin/kvedit" --quit-after-start >/dev/null 2>&1
bare=\$(best "$bin/bare_wx_frame")
edit=\$(KORVESSA_CONFIG="$work/config" KV_STRING="$bin/kv_string.txt" best "$bin/kvedit" --quit-after-start)
echo "kvedit --quit-after-start (sample game): \$edit ms"
echo "bare window program:                     \$bare ms"
awk -v a="\$edit" -v b="\$bare" 'BEGIN { printf "ratio: %.2f (goal: within 2)\n", a / b }'
INNER
xvfb-run -a -s "-screen 0 1600x1200x24" bash "$work/measure.sh"
