# shellcheck shell=bash
# What bench/kvedit_idle.sh and bench/kvedit_scroll.sh share, sourced by them: the builds named
# on their command line checked, a sample game of their own with the reef and the busy mission
# (100 x 100, eight players, 7,400 objects, made by bench/tools/kv_busy_mission.cpp), a private X
# server, and the editor started on it with fresh settings. Ends what it started when the script
# exits.
#
#   kvx_setup <script name> [editor build ...]   sets tools, work, reef, busy, builds and DISPLAY
#   kvx_start_editor <build> <kvedit's arguments...>   sets editor (its process id)
#   kvx_stop_editor
#   kvx_median <numbers...>
#   KV_BUILD_DIR=dir   the build of the tools: kv_xdrive, kv_busy_mission and the sample game's
#                      makers (default build)

kvx_stop_editor() {
  # A process ended by its signal answers 143, which must not stop the cleanup before the X
  # server goes.
  if [ -n "${editor:-}" ]; then
    kill "$editor" 2>/dev/null || true
    wait "$editor" 2>/dev/null || true
    editor=""
  fi
}

kvx_cleanup() {
  kvx_stop_editor
  if [ -n "${server:-}" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=""
  fi
  rm -rf "$work"
}

# The variables it sets are the sourcing script's.
# shellcheck disable=SC2034
kvx_setup() {
  local name="$1" build="${KV_BUILD_DIR:-build}" tool b
  shift
  builds=("$@")
  [ ${#builds[@]} -gt 0 ] || builds=("$build")
  for tool in kv_xdrive kv_busy_mission kvedit; do
    if [ ! -x "$build/bin/$tool" ]; then
      echo "$name: build kvedit, kv_resources, kv_xdrive, kv_busy_mission and the sample tools" \
        "in $build first" >&2
      exit 1
    fi
  done
  for b in "${builds[@]}"; do
    if [ ! -x "$b/bin/kvedit" ] || [ ! -f "$b/bin/kv_string.txt" ]; then
      echo "$name: $b has no kvedit and kv_string.txt" >&2
      exit 1
    fi
  done
  tools="$(cd "$build/bin" && pwd)"
  work="$(mktemp -d)"
  server=""
  editor=""
  trap kvx_cleanup EXIT

  # One game for every build: the editor writes its profile and log, so each start gets a fresh
  # copy of the settings.
  bash samples/game/make_game.sh "$tools" "$work/game" "$work/config" >/dev/null
  "$tools/kv_busy_mission" "$work/game" REEF "$work/game/CUSTOM/BUSY" >/dev/null
  reef="$(ls "$work/game/CUSTOM/"reef.* | grep -i '\.nvd$')"
  busy="$(ls "$work/game/CUSTOM/"BUSY.* | grep -i '\.nvd$')"

  # A private X server on a display it picks itself.
  Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  server=$!
  for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    sleep 0.05
  done
  [ -s "$work/display" ] || { echo "$name: the X server did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
}

kvx_start_editor() {  # build, kvedit's arguments...
  local bin
  bin="$(cd "$1/bin" && pwd)"
  shift
  rm -rf "$work/run" && cp -R "$work/config" "$work/run"
  KORVESSA_CONFIG="$work/run" KV_STRING="$bin/kv_string.txt" "$bin/kvedit" "$@" >/dev/null 2>&1 &
  editor=$!
  sleep 8
  kill -0 "$editor" 2>/dev/null || { echo "kvedit ended early" >&2; exit 1; }
}

kvx_median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
