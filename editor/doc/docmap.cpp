// The mission's texture set (the database in the game's SYSTEM folder that holds its terrain's
// textures, meshes, palettes and shade tables), the map palette made from it, and the switch of a
// mission to another set.
#include <cstring>

#include "display/dibpal.h"
#include "editor/doc/editdoc.h"
#include "editor/records/defobj.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdbaobj.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "scene3d/tmapmask.h"

namespace {

enum : int {
  kTextureSetFailed = 3,
  kPaletteFailed = 5,
  kChangeFailed = 53,
};

constexpr int OBJ_MSG_RELOAD_IMAGES = 64;

const char* const kShadeNames[SHADE_COUNT] = {"PLT_EXPLITE", "PLT_NVD",    "PLT_SHAD60",
                                              "PLT_SHAD30",  "PLT_SHAD40", "PLT_EDIT"};

}  // namespace

// The texture set's database: the game's SYSTEM folder and the set's name. A name is a name, not
// a path: one with a separator in it names no set.
static RdbPtr openTextureSet(const std::string& name) {
  if (name.empty() || name.find_first_of("/\\") != std::string::npos) EXC_THROW(ERR_INVDATA);
  const std::string path = EditorEnvGet().mainPath + "SYSTEM/" + name;
  return cRdb32::New(path.c_str(), RDB_READ);
}

int CEditDoc::LoadTextureSet(RdbPtr set) {
  std::unique_ptr<CCntLib> library;
  return excGuardWith(
      [&] {
        if (!set) set = openTextureSet(newParams_.textureSet);
        textureDb_ = std::move(set);
        textureCache_ = rdbCacheCreate(textureDb_.get());
        {
          RdbData d = rdbAObjLoad(textureDb_.get(), "TEXTURE_DSCR", 0, 1);
          if (d.size() < 4) EXC_THROW(ERR_INVDATA);
          DefObjSelectTerrain(kv::getI32(d.data()));
        }
        // The main window is deeper than 8 bits: the tables are used as stored.
        for (int i = 0; i < SHADE_COUNT; ++i)
          shades_[i] = rdbPltLoad(textureDb_.get(), kShadeNames[i], 0, 1);
        library = std::make_unique<CCntLib>();
        library->Load(textureDb_.get(), MediaDb("Editor"), 1);
        cellLib_ = std::move(library);
        return 0;
      },
      [&](int code) {
        ExcConsume(code, EXC_HERE, "CEditDoc::LoadTextureSet");
        for (RdbData& s : shades_) s.reset();
        if (textureCache_ != nullptr) rdbCacheDestroy(&textureCache_);
        textureDb_.reset();
        return static_cast<int>(kTextureSetFailed);
      });
}

int CEditDoc::CreateMapPalette() {
  return excGuardWith(
      [&] {
        RdbData pic = rdbGetBmp(textureDb_.get(), "PALETTE", 0, 1);
        PaletteEntries entries{};
        uint8_t raw[1024];
        dibPaletteEntries(reinterpret_cast<const Dib*>(pic.data()), raw, nullptr);
        for (size_t i = 0; i < 256; ++i)
          for (size_t k = 0; k < 4; ++k) entries[i][k] = raw[4 * i + k];
        mapPalette_ = entries;
        return 0;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CEditDoc::CreateMapPalette");
        return static_cast<int>(kPaletteFailed);
      });
}

void CEditDoc::RebuildObjectMasks() {
  if (map_ == nullptr || map_->Map() == nullptr) return;
  const uint8_t* shade = ShadeTable(SHADE_SHAD60);
  tmapMasksSetTables(shade, shade);
  excGuardWith(
      [&] {
        tmapMasksFree(map_->Map());
        tmapMasksBuild(map_->Map());
        return 0;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CEditDoc::RebuildObjectMasks");
        return 0;
      });
}

void CEditDoc::ChangeTextureSet(IDocView* view) {
  IDocShell* shell = DocShellGet();
  std::string name;
  if (shell == nullptr || !shell->NewTextureSet(name) || !map_) return;
  if (view != nullptr) view->Redraw();
  const std::string oldName = newParams_.textureSet;
  const int oldTerrain = DefObjCurrentTerrain();
  newParams_.textureSet = name;

  int code = 0, raised = 0;
  RdbPtr set;
  TMapPtr loaded;
  excGuardWith(
      [&] {
        set = openTextureSet(name);
        loaded = map_->CopyToTextureSet(set.get());
        if (!loaded) code = kChangeFailed;
        return 0;
      },
      [&](int c) {
        ExcConsume(c, EXC_HERE, "CEditDoc::ChangeTextureSet");
        raised = c;
        return code = kChangeFailed;
      });

  const int mode = view != nullptr ? view->DisplayMode() : 0;
  // What the old set gave, put aside while the new one loads, and back when it fails.
  std::array<RdbData, SHADE_COUNT> oldShades;
  std::unique_ptr<CCntLib> oldLibrary;
  RdbCache* oldCache = nullptr;
  RdbPtr oldDb;
  if (code == 0) {
    if (view != nullptr) {
      view->ClearSurface();
      view->DestroyDisplay();
    }
    for (int i = 0; i < SHADE_COUNT; ++i) oldShades[i] = std::move(shades_[i]);
    oldLibrary = std::move(cellLib_);
    oldCache = textureCache_;
    textureCache_ = nullptr;
    oldDb = std::move(textureDb_);
    // The new set first: the map is attached only once the set loaded, so that a failure leaves
    // the old map on the old set.
    code = LoadTextureSet(std::move(set));
    if (code == 0) {
      excGuardWith(
          [&] {
            map_->AttachMap(std::move(loaded));
            return 0;
          },
          [&](int c) {
            ExcConsume(c, EXC_HERE, "CEditDoc::ChangeTextureSet");
            raised = c;
            return code = kChangeFailed;
          });
    }
  }
  if (code == 0) {
    for (RdbData& s : oldShades) s.reset();
    if (oldCache != nullptr) rdbCacheDestroy(&oldCache);
    oldDb.reset();
    if (oldLibrary) oldLibrary->Free();
  } else {
    loaded.reset();
    set.reset();
    if (oldDb) {
      for (RdbData& s : shades_) s.reset();
      if (textureCache_ != nullptr) rdbCacheDestroy(&textureCache_);
      textureDb_.reset();
      for (int i = 0; i < SHADE_COUNT; ++i) shades_[i] = std::move(oldShades[i]);
      cellLib_ = std::move(oldLibrary);
      textureCache_ = oldCache;
      textureDb_ = std::move(oldDb);
    }
    newParams_.textureSet = oldName;
    DefObjSelectTerrain(oldTerrain);
    ReportError({code, raised, 0, nullptr, 0});
  }
  if (view != nullptr && mode != 0) view->CreateDisplay(mode);
  broadcast(OBJ_MSG_RELOAD_IMAGES, {});
  if (view != nullptr) view->Redraw();
  if (code == 0 && CreateMapPalette() == 0)
    FrameSend([&](IFrameSink& s) { s.SetPaletteEntries(mapPalette_); });
  if (code == 0) {
    FrameSend([&](IFrameSink& s) { s.TreePalette(this); });
    SetModifiedFlag(true);
  }
}
