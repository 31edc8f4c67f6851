// The tree bar's object preview as a state machine without a window: the logo, a non-sticky
// preview (the logo comes back 5 s after the last request, or at once on an empty request), or a
// sticky one (left only for another sticky request or the logo). What each object class shows
// comes from the class's sprite list, the database of the class's table row and its offset.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "editor/objects/objmsg.h"
#include "editor/seams/frame.h"

class IClock;
class IMission;
class cRdb32;

// What the preview window shows: the logo, or the sprites of a list from a database.
struct PreviewSprite {
  cRdb32* db = nullptr;
  ObjSpriteList list;
  int mediaType = 29;  // M_RSPR
  int offsetX = 0;
  int offsetY = 0;
  IMission* palette = nullptr;  // the mission whose palette colours it; null: the editor's
};

class IPreviewView {
 public:
  virtual ~IPreviewView() = default;
  // The sprite "LOGO" (M_SSPR) of the editor's database.
  virtual void ShowLogo() = 0;
  virtual void ShowSprite(const PreviewSprite& sprite) = 0;
};

// The row of a class: the editor database it shows from (null: the mission's working database)
// and the vertical offset in pixels.
struct PreviewClass {
  const char* database;
  int offset;
};
// Null for a class that shows the logo.
const PreviewClass* PreviewClassOf(int classCode, int subtype);

// The query of a class's sprite list: a temporary object of the class made from the request's
// record asked with (subtype, b, a).
struct PreviewQuery {
  int classCode = 0;
  int subtype = 0;
  int b = 0;
  int a = 0;
  const ObjRecord* record = nullptr;
  IMission* mission = nullptr;
};

class CPreviewModel {
 public:
  static constexpr uint32_t kLogoDelayMs = 5000;

  using SpriteListFn = std::function<std::optional<ObjSpriteList>(const PreviewQuery&)>;
  // The editor's databases by name ("Editor", "NATURE", "OBJECT", "BOAT", "OTHER").
  using DatabaseFn = std::function<cRdb32*(const char* name)>;

  // The clock null: the process's.
  CPreviewModel(IPreviewView& view, SpriteListFn sprites, DatabaseFn databases,
                IClock* clock = nullptr);

  // A request (WM_PREVIEWOBJECT); null lets the logo come back.
  void Request(const PreviewRequest* request);
  void ShowLogo();
  // The bar's 200 ms timer.
  void OnTimer();

  bool Sticky() const { return sticky_; }
  bool LogoPending() const { return logoPending_; }

 private:
  uint32_t now() const;
  void build(const PreviewRequest& r);

  IPreviewView& view_;
  SpriteListFn sprites_;
  DatabaseFn databases_;
  IClock* clock_;
  uint32_t lastPreview_ = 0;
  bool logoPending_ = true;
  bool sticky_ = false;
};
