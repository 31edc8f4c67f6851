// The workspace tree's icon list: 16 x 16 pictures added in a fixed order, so that each kind of
// item has a fixed index (the index rules are the model's, CEditorImages in editor/doc):
//   0..3 the list sprites, 4..27 player colours, 28..39 boats, objects, mines and special objects,
//   40..49 task items, 50..53 AI items, 54..58 mission and AI-script files, 59 folder,
//   60 workspace, 61..63 civilisations, 64..82 terrain and object kinds, then the decoration
//   pictures of the open mission.
// Sprites are drawn over the first application palette with white as the see-through colour.
#pragma once

#include <wx/bitmap.h>
#include <wx/imaglist.h>

#include <array>
#include <cstdint>
#include <memory>

#include "media/dib/dib.h"
#include "media/rle/rle.h"

class cRdb32;

using PaletteEntries = std::array<std::array<uint8_t, 4>, 256>;

// A sprite as a picture: an 8-bit bitmap of its full size over the palette, every pixel first
// index 255, the sprite drawn at (0, 0); white is see-through. Invalid when it cannot be made.
wxBitmap SpriteToBitmap(const PaletteEntries& palette, const RleSprite* sprite);

// The sprite record (M_SPR) of that name in a database as an 8-bit bitmap of its full size over
// the Editor database's PAL_APP colours, background index 0; null when the sprite is missing or
// cannot be drawn.
DibPtr LoadSpriteDib(const char* name, cRdb32* db, cRdb32* editor);

class CEditorImageList {
 public:
  static constexpr int kFixedImages = 83;

  CEditorImageList();
  // Builds the list from the Editor database. False when one of the list sprites or of the
  // series up to "AI_ICON" is missing; the civilisation and terrain series are skipped when
  // missing.
  bool Load(cRdb32* db, const PaletteEntries& palette);
  // Replaces the decoration pictures (after the fixed ones) by the frames of "ED_ALGA_IMG00" of a
  // mission's database; false when they cannot be read.
  bool LoadAlgaImages(cRdb32* db);

  wxImageList* List() const { return list_.get(); }
  int Count() const { return list_->GetImageCount(); }

 private:
  bool addSprite(const RleSprite* sprite);
  bool addSeries(cRdb32* db, const char* name, int first, int count);
  bool addPicture(const wxBitmap& picture);

  std::unique_ptr<wxImageList> list_;
  PaletteEntries palette_{};
};
