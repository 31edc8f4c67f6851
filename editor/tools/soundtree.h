// What the sound tree of the briefing sheet shows, without the control: the sound tool's slot
// catalogue as groups and slots, each slot with the sounds of its list in the game's sound
// database. The wx control inserts these items as they stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Image numbers of the items (bitmaps of the resource library).
enum : int {
  SOUND_TREE_IMG_SOUND = 0x78,
  SOUND_TREE_IMG_SLOT = 0x79,
  SOUND_TREE_IMG_GROUP = 0x7A,
  SOUND_TREE_IMG_SOUND_OTHER = 0x7B,
};

struct SoundTreeItem {
  int parent = -1;  // index of the parent item, -1 for a root
  std::string text;
  int image = 0, selectedImage = 0;
  int32_t slot = -1;   // the item's parameter: slot number (-1 for groups)
  int32_t index = -1;  // and the sound's index in its slot's list (-1 for groups and slots)
  std::vector<int> children;  // in the order shown
};

struct SoundTree {
  std::vector<SoundTreeItem> items;
  std::vector<int> roots;  // in the order shown
};

// Builds the tree from the catalogue and the lists of the sound database at `path` (opened
// read-only): a group goes last among its siblings, a slot and a sound are sorted among theirs
// (ASCII letters without regard to case). The catalogue's tree is built whatever happens; a
// database or list that cannot be read (a missing "SOUNDLIST" too) leaves the slots without
// sounds, shows message 44 with the code, and gives false.
bool SoundTreeFill(const char* path, SoundTree& tree);
