/*
 * Decides what the tree bar's preview shows for an object request. A per-class table picks the
 * database and vertical offset, the injected sprite-list function gives the sprites, and the view
 * gets either those or the logo. Request and OnTimer drive the sticky and logo-pending flags,
 * which ShowLogo clears.
 */
#include "editor/shell/preview.h"

#include "editor/doc/missiondoc.h"
#include "editor/seams/clock.h"
#include "lib/rdb/rdb.h"

namespace {

constexpr int kSpriteType = 29;  // M_RSPR

const PreviewClass kBoat{"BOAT", -10};
const PreviewClass kNature{"NATURE", -10};
const PreviewClass kNatureLow{"NATURE", -20};
const PreviewClass kNatureFlat{"NATURE", 0};
const PreviewClass kOther{"OTHER", 0};
const PreviewClass kOtherField{"OTHER", -20};
const PreviewClass kMissionField{nullptr, -20};
const PreviewClass kMissionGroup{nullptr, -10};
const PreviewClass kObject{"OBJECT", -10};
const PreviewClass kEditor{"Editor", -20};

}  // namespace

// Unlisted classes return null and show the logo. Class 90 takes the mission's working database
// only for subtype 224.
const PreviewClass* PreviewClassOf(int classCode, int subtype) {
  switch (classCode) {
    case 10: return &kMissionGroup;
    case 20: return &kBoat;
    case 50:
    case 140: return &kNature;
    case 90: return subtype == 224 ? &kMissionField : &kOtherField;
    case 270:
    case 300: return &kNatureLow;
    case 280:
    case 290: return &kNatureFlat;
    case 370:
    case 420:
    case 430: return &kOther;
    case 1000: return &kObject;
    case 3002: return &kEditor;
    default: return nullptr;
  }
}

CPreviewModel::CPreviewModel(IPreviewView& view, SpriteListFn sprites, DatabaseFn databases,
                             IClock* clock)
    : view_(view), sprites_(std::move(sprites)), databases_(std::move(databases)), clock_(clock) {}

uint32_t CPreviewModel::now() const {
  return clock_ != nullptr ? clock_->Milliseconds() : ClockGet().Milliseconds();
}

void CPreviewModel::Request(const PreviewRequest* request) {
  // Non-sticky requests are dropped while the mission's placement is pending, and also while a
  // sticky preview is up.
  const bool sticky = request != nullptr && request->sticky != 0;
  if (request != nullptr && !sticky && request->mission != nullptr &&
      request->mission->PlacementPending())
    return;
  if (sticky_ && !sticky) return;
  // An empty request shows the logo only if the current preview is waiting for it; a sticky
  // preview was already kept above.
  if (request == nullptr) {
    if (logoPending_) ShowLogo();
    return;
  }
  sticky_ = sticky;
  if (!sticky) {
    // Only a non-sticky preview starts the logo countdown.
    logoPending_ = true;
    lastPreview_ = now();
  }
  build(*request);
}

void CPreviewModel::build(const PreviewRequest& r) {
  const PreviewClass* row = PreviewClassOf(r.classCode, r.subtype);
  if (row == nullptr || !sprites_) return ShowLogo();
  // A container's list is asked for by its type where the others give their subtype.
  const PreviewQuery q{r.classCode, r.classCode == 420 ? r.valueA : r.subtype, r.valueB, r.valueA,
                       r.record, r.mission};
  const std::optional<ObjSpriteList> list = sprites_(q);
  cRdb32* db = nullptr;
  if (row->database == nullptr) {
    db = r.mission != nullptr ? r.mission->WorkingDb() : nullptr;
  } else if (databases_) {
    db = databases_(row->database);
  }
  const ObjSpriteEntry* named = nullptr;
  // The first entry with a name decides whether the database holds the sprites. A list with no
  // named entry shows the logo.
  if (list)
    for (const ObjSpriteEntry& e : *list)
      if (!e.name.empty()) {
        named = &e;
        break;
      }
  // A nonzero RecChk result for that name shows the logo instead.
  if (named == nullptr || db == nullptr || db->RecChk(kSpriteType, named->name.c_str()) != 0)
    return ShowLogo();
  PreviewSprite s;
  s.db = db;
  s.list = *list;
  s.mediaType = kSpriteType;
  s.offsetY = row->offset;
  s.palette = r.mission;
  view_.ShowSprite(s);
}

void CPreviewModel::ShowLogo() {
  logoPending_ = false;
  sticky_ = false;
  view_.ShowLogo();
}

void CPreviewModel::OnTimer() {
  // Unsigned subtraction keeps the delay right across a wrap of the millisecond clock.
  if (!sticky_ && logoPending_ && now() - lastPreview_ > kLogoDelayMs) ShowLogo();
}
