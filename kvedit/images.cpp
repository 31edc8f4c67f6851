/*
 * Turns sprites from the resource database into toolkit bitmaps and into device-independent
 * bitmaps, and builds the editor's 16-by-16 image list in a fixed order: list sprites, series
 * frames, file, folder and workspace icons, then the civilisation and land series. Each loader
 * runs its body through excGuardQuiet and returns what that gives back. LoadAlgaImages trims the
 * list back to kFixedImages entries and appends one series after them.
 */
#include "kvedit/images.h"

#include <algorithm>
#include <cstring>

#include "display/rledraw.h"
#include "kvedit/resources.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "media/dib/dib.h"

namespace {

constexpr int kSide = 16;

// The resource pictures of the mission and AI-script files, in list order (54..58).
constexpr int kFileIcons[] = {26059, 26062, 26066, 26067, 26065};
constexpr int kFolderBitmap = 122;
constexpr int kWorkspaceIcon = 26060;

}  // namespace

wxBitmap SpriteToBitmap(const PaletteEntries& palette, const RleSprite* sprite) {
  return excGuardQuiet([&]() -> wxBitmap {
    const RleHeader h = rleReadHeader(sprite);
    // Icons and previews are small; anything larger is no picture of ours.
    if (h.fullWidth == 0 || h.fullHeight == 0 || h.fullWidth > 4096 || h.fullHeight > 4096)
      return wxBitmap();
    const int width = static_cast<int>(h.fullWidth), height = static_cast<int>(h.fullHeight);
    unsigned char table[256 * 4];
    // The table swaps the palette's first and third channels, so each DIB colour entry is stored
    // blue first, with a zero fourth byte.
    for (int i = 0; i < 256; ++i) {
      table[4 * i] = palette[i][2];
      table[4 * i + 1] = palette[i][1];
      table[4 * i + 2] = palette[i][0];
      table[4 * i + 3] = 0;
    }
    DibPtr dib(dibCreatePal(width, height, 8, 256, table, 1));
    // Pixels the sprite leaves undrawn keep index 255; they turn transparent only when palette
    // entry 255 is white, because the mask is set on the RGB colour 255,255,255.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = 255;
    rleDrawToDib(dib.get(), nullptr, 0, 0, sprite);
    wxImage image(width, height);
    unsigned char* rgb = image.GetData();
    // The image takes its colours from the palette itself, not from the table, so the swapped
    // order matters only inside the DIB.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x, rgb += 3) {
        const auto& c = palette[*dibPixelPtr(dib.get(), nullptr, x, y)];
        rgb[0] = c[0];
        rgb[1] = c[1];
        rgb[2] = c[2];
      }
    }
    image.SetMaskColour(255, 255, 255);
    return wxBitmap(image);
  });
}

DibPtr LoadSpriteDib(const char* name, cRdb32* db, cRdb32* editor) {
  return excGuardQuiet([&]() -> DibPtr {
    RdbData sprite = rdbGetSpr(db, name, 0, 0);
    if (!sprite) return DibPtr();
    // The colours come from the editor database's PAL_APP bitmap, and at most 1024 bytes of that
    // palette, 256 four-byte entries, are copied into the new DIB.
    RdbData palette = rdbGetBmp(editor, "PAL_APP", 0, 1);
    const auto* s = reinterpret_cast<const RleSprite*>(sprite.data());
    const RleHeader h = rleReadHeader(s);
    const Dib* pal = reinterpret_cast<const Dib*>(palette.data());
    DibPtr dib(dibCreatePal(static_cast<int32_t>(h.fullWidth), static_cast<int32_t>(h.fullHeight),
                            8, 256, nullptr, 1));
    std::memcpy(dibColors(dib.get()), dibColors(pal), std::min<size_t>(dibPalSize(pal), 1024));
    rleDrawToDib(dib.get(), nullptr, 0, 0, s);
    return dib;
  });
}

CEditorImageList::CEditorImageList() : list_(std::make_unique<wxImageList>(kSide, kSide, true, 20)) {}

bool CEditorImageList::addPicture(const wxBitmap& picture) {
  if (!picture.IsOk()) return false;
  wxBitmap cell = picture;
  // Pictures of another size are placed at the top-left of a 16-by-16 canvas, not scaled: a
  // 32-pixel icon keeps only its top-left quarter, and a 12-pixel one is padded with white, which
  // is masked out when the picture had neither mask nor alpha.
  if (picture.GetWidth() != kSide || picture.GetHeight() != kSide) {
    wxImage image = picture.ConvertToImage();
    image.Resize(wxSize(kSide, kSide), wxPoint(0, 0), 255, 255, 255);
    if (!image.HasMask() && !image.HasAlpha()) image.SetMaskColour(255, 255, 255);
    cell = wxBitmap(image);
  }
  return list_->Add(cell) >= 0;
}

bool CEditorImageList::addSprite(const RleSprite* sprite) {
  return sprite != nullptr && addPicture(SpriteToBitmap(palette_, sprite));
}

// Frames first..first+count-1 of a series (count -1: all of them).
bool CEditorImageList::addSeries(cRdb32* db, const char* name, int first, int count) {
  RdbSSprPtr series = rdbSSprLoad(db, name, 0, 0);
  if (!series) return false;
  const int frames = static_cast<int>(series->frames.size());
  // A count of -1 takes every frame from first on; with first 0 and count 24, a series of fewer
  // than 24 frames adds nothing and gives false.
  const int last = count < 0 ? frames : first + count;
  if (last > frames) return false;
  // A failing frame stops the series partway; the frames already added stay in the list.
  for (int f = first; f < last; ++f)
    if (!addSprite(series->frames[static_cast<size_t>(f)])) return false;
  return true;
}

bool CEditorImageList::Load(cRdb32* db, const PaletteEntries& palette) {
  palette_ = palette;
  // The list is emptied first, so a Load that fails partway leaves it partly filled.
  list_->RemoveAll();
  return excGuardQuiet([&] {
    for (const char* name : {"LIST_PLAYER", "LIST_AI", "LIST_REG", "LIST_LAND"}) {
      RdbData sprite = rdbGetSpr(db, name, 0, 0);
      if (!sprite || !addSprite(reinterpret_cast<const RleSprite*>(sprite.data()))) return false;
    }
    if (!addSeries(db, "PLAYER", 0, 24) || !addSeries(db, "SHIP", 0, 3) ||
        !addSeries(db, "OBJECT", 0, 3) || !addSeries(db, "MINE", 0, 3) ||
        !addSeries(db, "SPOBJ", 0, -1) || !addSeries(db, "TASK_ICO", 0, -1) ||
        !addSeries(db, "AI_ICON", 0, -1))
      return false;
    // From here on results are not checked: the icons, the folder bitmap and the last two series
    // add what they can, and Load still returns true.
    for (int icon : kFileIcons) addPicture(kvres::Icon(icon));
    wxBitmap folder = kvres::Bitmap(kFolderBitmap);
    addPicture(folder);
    addPicture(kvres::Icon(kWorkspaceIcon));
    addSeries(db, "CIV_ICON", 0, -1);
    addSeries(db, "LAND", 0, -1);
    return true;
  });
}

bool CEditorImageList::LoadAlgaImages(cRdb32* db) {
  while (list_->GetImageCount() > kFixedImages) list_->Remove(kFixedImages);
  return excGuardQuiet([&] { return addSeries(db, "ED_ALGA_IMG00", 0, -1); });
}
