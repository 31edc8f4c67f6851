// The index rules of the workspace tree's 16 x 16 icon list: the images are added in a fixed
// order (the list sprites, player colours, unit, object, mine and special-object frames, task and
// AI items, file icons, the folder, the workspace, civilisations, terrain and object kinds), so
// each kind of item has a fixed index. The window program builds the list itself.
#pragma once

#include <string_view>

struct CEditorImages {
  static int DefaultImage() { return 73; }
  static int DefaultSelImage() { return 74; }
  // The kind's icon (64 + its index among the object kinds), or 73 when it has none.
  static int ObjectImage(int classCode, int subKind);
  // By item type: the category folders, players (i side, j player) and their template folders.
  static int ItemImage(int itemType, int i, int j);
  static int MissionImage() { return 54; }
  // Script kinds 3 fleet, 4 tactic, 5 strategy, 6 arbiter.
  static int ScriptImage(int kind);
  static int FolderImage() { return 59; }
  static int WorkspaceImage() { return 60; }
  static int TaskImage(int itemType);
  static int AiImage(int itemType);
  static int CivImage(int civ);
  // The selected icon of an item: the generic icon 73 shows as 74, any other as itself.
  static int SelectedImage(int image) { return image == 73 ? 74 : image; }
};

// The script kind of a file by its extension, compared exactly: ".flt" 3, ".tct" 4, ".stg" 5,
// ".arb" 6; 0 for any other.
int ScriptKindOfPath(std::string_view path);
