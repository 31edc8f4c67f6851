#!/usr/bin/env bash
# Makes the sample game folder that KvEdit opens, with the project's own tools:
#   make_game.sh <bin folder> <game folder> <settings folder>
# <bin folder> holds respak32, kvaimake, kv_sample_texset, kv_sample_mission, kv_sample_sprites
# and kv_sample_workspace. The game folder gets the editor's databases (DATA/), INTER, the AI
# database STRATEGS and a texture set (SYSTEM/), the AI definitions (EDITOR/), the sound database
# (SOUND/) and in CUSTOM/ the generated mission reef and the workspace sample.wrs listing the
# mission and the sample AI scripts; the settings folder a settings.conf naming the game folder
# (KORVESSA_CONFIG=<settings folder> kvedit ...). The settings and the workspace name the game
# folder by its full path: a sample game of one's own elsewhere is made by this script there,
# not copied. A game folder is replaced whole, so one that holds anything but a sample game is
# refused, and so are settings that this script did not write.
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "$1" && pwd)"
marker="# The sample game, made by samples/game/make_game.sh."
if [ -n "$(ls -A "$2" 2>/dev/null)" ] && [ ! -f "$2/CUSTOM/sample.wrs" ]; then
  echo "make_game.sh: $2 holds files that are not a sample game; give a new or empty folder" >&2
  exit 1
fi
if [ -f "$3/settings.conf" ] && [ "$(head -n 1 "$3/settings.conf")" != "$marker" ]; then
  echo "make_game.sh: $3/settings.conf is not a sample game's; give a new or empty folder" >&2
  exit 1
fi
mkdir -p "$2" "$3"
game="$(cd "$2" && pwd)"
config="$(cd "$3" && pwd)"
# Everything is made in a folder beside the game folder and put in its place at the end, so a
# failed run leaves no half-made game.
work="$(mktemp -d "$(dirname "$game")/.make_game.XXXXXX")"
trap 'rm -rf "$work"' EXIT
stage="$work/game"
mkdir -p "$stage"/{DATA,SYSTEM,EDITOR,SOUND,CUSTOM,SAVEGAME}

# settings <game folder>: the settings naming a game folder.
settings() {
  cat <<EOF
$marker
[SOFTWARE/Corvane/Korvessa/Directories]
MainPath = string "$1/"
VideoPath = string "$1/VIDEO/"
DataPath = string "$1/DATA/"
SoundPath = string "$1/SOUND/"
MusicPath = string "$1/MUSIC/"
InstPath = string "$1/"
[SOFTWARE/Corvane/Korvessa/Version]
Version = number 1
Folder = string "Korvessa"
LastPlayer = string ""
CharSet = number 1
Server = string ""
EOF
}
mkdir -p "$work/config"
settings "$stage" >"$work/config/settings.conf"
export KORVESSA_CONFIG="$work/config"

# The media databases, from pictures and sounds drawn by our script; the object sprites are
# named as the editor's object classes ask for them.
python3 "$src/make_pictures.py" "$work/gfx"
"$bin/kv_sample_sprites" "$work/gfx"
cp "$src"/*.rps "$work/"
printf 'game = "%s/";\ndata = game + "DATA/";\n' "$stage" >"$work/paths.rps"
for script in editor nature object boat other controlg inter sounds; do
  (cd "$work" && "$bin/respak32" "$script.rps" >/dev/null)
done

# The texture set of new missions with its decoration pictures, and a mission the random map
# generator makes over it.
"$bin/kv_sample_texset" "$stage/SYSTEM" REEF
(cd "$work" && "$bin/respak32" texset.rps >/dev/null)
"$bin/kv_sample_mission" "$stage/SYSTEM/REEF" "$stage/CUSTOM/reef"

# The AI database, compiled from the sample strategies, and the AI definitions for the editor.
cp -R "$src/../ai" "$work/ai"
cp "$src/strategs.arb" "$work/ai/"
(cd "$work/ai" && "$bin/kvaimake" strategs.arb >/dev/null)
mv "$work/ai/STRATEGS.NVD" "$work/ai/STRATEGS.NVX" "$stage/SYSTEM/"
cp "$src/../ai/AiScript.dfn" "$stage/EDITOR/AiScript.dfn"

# The workspace: the mission, and the AI scripts in a folder of their own, by the paths they
# will have.
mkdir -p "$stage/CUSTOM/AI"
cp "$src/../ai/"* "$stage/CUSTOM/AI/"
"$bin/kv_sample_workspace" "$stage/CUSTOM/sample.wrs" "$game/CUSTOM/reef.nvd" \
  "$game/CUSTOM/AI/ai.arb" "$game/CUSTOM/AI/strateg.stg" "$game/CUSTOM/AI/tactics.tct" \
  "$game/CUSTOM/AI/fleets.flt"

# The game in its place, then its settings: the build takes them as the sign that all is made.
rm -rf "$game"
mv "$stage" "$game"
settings "$game" >"$work/settings.conf"
mv "$work/settings.conf" "$config/settings.conf"
