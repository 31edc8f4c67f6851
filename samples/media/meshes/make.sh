#!/usr/bin/env bash
# Remakes the sample's text meshes piece1.x ... from the hand-written .obj models beside them
# with assimp (Debian's assimp-utils). wall.x is written by hand.
set -euo pipefail
cd "$(dirname "$0")"
for obj in piece*.obj; do
  assimp export "$obj" "${obj%.obj}.x" >/dev/null
done
