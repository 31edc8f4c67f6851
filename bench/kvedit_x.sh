# shellcheck shell=bash
# What bench/kvedit_idle.sh and bench/kvedit_scroll.sh share, sourced by them: the builds named
# on their command line checked, a sample game of their own with the reef and the busy mission
# (100 x 100, eight players, 7,400 objects, made by bench/tools/kv_busy_mission.cpp), a private X
# server, and the editor started on it with fresh settings. Ends what it started when the script
# exits.
#
#   kvx_place                    before kvx_setup: the editor, the X server and the script's
#                                watcher each get cores of their own (see below); without it
#                                they run wherever the system puts them
#   kvx_setup <script name> [editor build ...]   sets tools, work, reef, busy, builds and DISPLAY
#   kvx_start_editor <build> <kvedit's arguments...>   sets editor (its process id)
#   "${kvx_on_watcher[@]}" <command>   runs the script's watcher on its place (nothing without
#                                kvx_place)
#   kvx_stop_editor
#   kvx_median <numbers...>
#   KV_BUILD_DIR=dir   the build of the tools: kv_xdrive, kv_busy_mission and the sample game's
#                      makers (default build)

# The cores the script may use (its own affinity, e.g. set by `taskset -c 5-7`), one a line.
kvx_cores() {
  local list range
  list="$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)"
  [ -n "$list" ] || list="$(seq -s, 0 $(($(nproc) - 1)))"
  for range in ${list//,/ }; do
    seq "${range%-*}" "${range#*-}"
  done
}

# The editor alone on the last core the script may use, the X server on the one before and the
# watcher (the pointer tool, which looks at the screen every millisecond or so) on the one before
# that; with two cores the X server and the watcher share the first; with one, all three do, and
# the figures then carry the server's and the watcher's work too. Says where each runs.
kvx_place() {
  local cores=() n
  mapfile -t cores < <(kvx_cores)
  n=${#cores[@]}
  if [ "$n" -lt 2 ]; then
    echo "one core (${cores[*]}): the editor, the X server and the watcher share it"
    return
  fi
  local on_editor="${cores[n - 1]}" on_server="${cores[n - 2]}" on_watcher="${cores[0]}"
  [ "$n" -gt 2 ] && on_watcher="${cores[n - 3]}"
  kvx_on_editor=(taskset -c "$on_editor")
  kvx_on_server=(taskset -c "$on_server")
  kvx_on_watcher=(taskset -c "$on_watcher")
  echo "editor on core $on_editor, X server on core $on_server, watcher on core $on_watcher"
}

# Where kvx_place puts each process: a command's prefix, none until it is called. The watcher's
# is the sourcing script's.
# shellcheck disable=SC2034
kvx_on_editor=() kvx_on_server=() kvx_on_watcher=()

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
  "${kvx_on_server[@]}" Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" \
    2>/dev/null &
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
  KORVESSA_CONFIG="$work/run" KV_STRING="$bin/kv_string.txt" \
    "${kvx_on_editor[@]}" "$bin/kvedit" "$@" >/dev/null 2>&1 &
  editor=$!
  sleep 8
  kill -0 "$editor" 2>/dev/null || { echo "kvedit ended early" >&2; exit 1; }
}

kvx_median() { printf '%s\n' "$@" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
