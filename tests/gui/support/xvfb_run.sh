#!/bin/bash
# Runs a window test on a private X server. The server picks a free display itself
# (-displayfd), so tests started side by side never race for one as `xvfb-run -a` can.
# Usage: xvfb_run.sh <screen geometry> <program> [args...]
set -u
geometry=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "xvfb_run.sh: the X server did not start:" >&2
  cat "$dir/log" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$(head -n1 "$dir/display")" "$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $rc
