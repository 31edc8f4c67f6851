#!/usr/bin/env bash
# Makes the sample game folder that KvEdit opens, with the project's own tools:
#   make_game.sh <bin folder> <game folder> <settings folder>
# <bin folder> holds respak32, kvaimake, kv_sample_texset, kv_sample_mission and
# kv_sample_workspace. The game folder gets the editor's databases (DATA/), INTER, the AI database
# STRATEGS and a texture set (SYSTEM/), the AI definitions (EDITOR/), the sound database (SOUND/)
# and in CUSTOM/ the generated mission reef and the workspace sample.wrs with the sample AI
# scripts; the settings folder a settings.conf naming the game folder
# (KORVESSA_CONFIG=<settings folder> kvedit ...).
set -euo pipefail
src="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "$1" && pwd)"
mkdir -p "$2" "$3"
game="$(cd "$2" && pwd)"
config="$(cd "$3" && pwd)"
work="$game.work"

rm -rf "$game" "$work"
mkdir -p "$game"/{DATA,SYSTEM,EDITOR,SOUND,CUSTOM,SAVEGAME} "$work"

# The settings go to their folder last: the build takes them as the sign that all is made.
mkdir -p "$work/config"
cat >"$work/config/settings.conf" <<EOF
# The sample game, made by samples/game/make_game.sh.
[SOFTWARE/Corvane/Korvessa/Directories]
MainPath = string "$game/"
VideoPath = string "$game/VIDEO/"
DataPath = string "$game/DATA/"
SoundPath = string "$game/SOUND/"
MusicPath = string "$game/MUSIC/"
InstPath = string "$game/"
[SOFTWARE/Corvane/Korvessa/Version]
Version = number 1
Folder = string "Korvessa"
LastPlayer = string ""
CharSet = number 1
Server = string ""
EOF
export KORVESSA_CONFIG="$work/config"

# The media databases, from pictures and sounds drawn by our script.
python3 "$src/make_pictures.py" "$work/gfx"
cp "$src"/*.rps "$work/"
printf 'game = "%s/";\ndata = game + "DATA/";\n' "$game" >"$work/paths.rps"
for script in editor nature object boat other controlg inter sounds; do
  (cd "$work" && "$bin/respak32" "$script.rps" >/dev/null)
done

# The texture set of new missions with its decoration pictures, and a mission the random map
# generator makes over it.
"$bin/kv_sample_texset" "$game/SYSTEM" REEF
(cd "$work" && "$bin/respak32" texset.rps >/dev/null)
"$bin/kv_sample_mission" "$game/SYSTEM/REEF" "$game/CUSTOM/reef"

# The AI database, compiled from the sample strategies, and the AI definitions for the editor.
cp -R "$src/../ai" "$work/ai"
cp "$src/strategs.arb" "$work/ai/"
(cd "$work/ai" && "$bin/kvaimake" strategs.arb >/dev/null)
mv "$work/ai/STRATEGS.NVD" "$work/ai/STRATEGS.NVX" "$game/SYSTEM/"
cp "$src/../ai/AiScript.dfn" "$game/EDITOR/AiScript.dfn"

# The workspace: the AI scripts in a folder of their own.
mkdir -p "$game/CUSTOM/AI"
cp "$src/../ai/"* "$game/CUSTOM/AI/"
"$bin/kv_sample_workspace" "$game/CUSTOM/sample.wrs" "$game/CUSTOM/AI/ai.arb" \
  "$game/CUSTOM/AI/strateg.stg" "$game/CUSTOM/AI/tactics.tct" "$game/CUSTOM/AI/fleets.flt"

cp "$work/config/settings.conf" "$config/settings.conf"
rm -rf "$work"
