/*
 * Keeps the mission's media index, holding entry lists of sounds, pictures and sprites, and copies
 * their records between the document's working database and other databases. Load clears the lists
 * and copies every record of four types from a source database into the working one, listing each.
 * Import adds a single file, and Remove moves an entry into removed_ and tells the frame. Save
 * copies the listed records from the working database to a target. A sprite entry may hold an open
 * editing document, which CanClose, SaveDocs, CloseDocs and Remove deal with. Database failures
 * are thrown and then caught by excGuardWith, which either consumes or reports them.
 */
#include "editor/doc/media.h"

#include <algorithm>
#include <cstring>

#include "editor/doc/missiondoc.h"
#include "editor/doc/sprdoc.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "media/img/img.h"
#include "mediacache/rdbload.h"

namespace {

enum : int { kImportFailed = 26, kUnreadablePicture = 33, kNameExists = 50 };
// A sprite's script record is named with this prefix: ScriptName adds it and scriptSprite strips
// it.
constexpr char kScriptPrefix[] = "SPR_";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The file name without its folder and extension.
std::string fileTitle(const char* path) {
  // A null path gives an empty title. "a/b\\pic.bmp" becomes "pic", and "x.tar.gz" becomes
  // "x.tar".
  std::string p = path != nullptr ? path : "";
  const size_t slash = p.find_last_of("/\\");
  if (slash != std::string::npos) p.erase(0, slash + 1);
  const size_t dot = p.find_last_of('.');
  if (dot != std::string::npos) p.erase(dot);
  return p;
}

// The sprite a script record names: the record name after "SPR_", from its first character that
// is not white space up to the next that is.
std::string scriptSprite(const char* record) {
  // Assumes the record starts with the prefix, which copyIn checks first. "SPR_  hero extra" gives
  // "hero", and a bare "SPR_" gives an empty name.
  std::string_view r(record);
  size_t i = std::strlen(kScriptPrefix);
  while (i < r.size() && isSpace(r[i])) ++i;
  size_t end = i;
  while (end < r.size() && !isSpace(r[end])) ++end;
  return std::string(r.substr(i, end - i));
}

// The throw is caught by whichever excGuardWith surrounds the caller.
cRdb32* working(IMissionDoc* doc) {
  cRdb32* db = doc != nullptr ? doc->WorkingDb() : nullptr;
  if (db == nullptr) EXC_THROW(ERR_PARAM);
  return db;
}

// A sound record keeps its form: a whole WAV file stored as form 1 would not read back.
void copySound(cRdb32* from, cRdb32* to, const char* name) {
  RdbData d = rdbWavLoad(from, name, 0, 1);
  const int form = rdbWavParam(from, name, 1);
  rdbWavSave(d.data(), d.size(), form, to, name, 0);
}

void copyPicture(cRdb32* from, cRdb32* to, const char* name) {
  RdbData d = from->RecGet(M_BMP, name, 1);
  to->RecPut(M_BMP, name, d.data(), d.size(), nullptr, 0);
}

// The compiled sprite with its parameters, when there is one.
bool copySprite(cRdb32* from, cRdb32* to, const char* name, int raise) {
  RdbData d = from->RecGet(M_SPR, name, raise);
  if (!d) return false;
  int32_t params[3] = {};
  // params starts zeroed, so any slot RecGetParam does not fill is saved as 0.
  from->RecGetParam(M_SPR, name, params, 1);
  to->RecPut(M_SPR, name, d.data(), d.size(), params, 0);
  return true;
}

bool copyScript(cRdb32* from, cRdb32* to, const char* name, int raise) {
  SArrPtr s = rdbSArrLoad(from, name, raise);
  if (!s) return false;
  rdbSArrSave(s.get(), to, name, 1);
  return true;
}

}  // namespace

CMediaManager::~CMediaManager() = default;

// Only these three types have lists; scripts and any other type give null.
std::vector<std::unique_ptr<SprMediaEntry>>* CMediaManager::list(int type) {
  switch (type) {
    case M_BMP: return &pictures_;
    case M_WAV: return &sounds_;
    case M_SPR: return &sprites_;
    default: return nullptr;
  }
}

const std::vector<std::unique_ptr<SprMediaEntry>>* CMediaManager::List(int type) const {
  return const_cast<CMediaManager*>(this)->list(type);
}

void CMediaManager::modified() {
  if (doc_ != nullptr) doc_->SetModifiedFlag(true);
}

SprMediaEntry* CMediaManager::FindEntry(int type, std::string_view name) const {
  const auto* l = List(type);
  if (l == nullptr) return nullptr;
  for (const auto& e : *l)
    if (e->name == name) return e.get();
  return nullptr;
}

std::string CMediaManager::ScriptName(std::string_view sprite) {
  return std::string(kScriptPrefix) + std::string(sprite);
}

void CMediaManager::copyIn(cRdb32* source, int type, const char* name) {
  // Empty names and names starting with a digit are skipped and never listed. Any throw inside the
  // guard destroys the unlisted entry and is consumed, so the enumeration goes on with the next
  // record.
  if (name[0] == '\0' || (name[0] >= '0' && name[0] <= '9')) return;
  excGuardWith(
      [&] {
        cRdb32* work = working(doc_);
        auto entry = std::make_unique<SprMediaEntry>();
        entry->name = name;
        switch (type) {
          case M_BMP:
            copyPicture(source, work, name);
            pictures_.push_back(std::move(entry));
            break;
          case M_WAV:
            copySound(source, work, name);
            sounds_.push_back(std::move(entry));
            break;
          case M_SPR:
            // The result is ignored, so the sprite is listed even when it has no record.
            copySprite(source, work, name, 1);
            sprites_.push_back(std::move(entry));
            break;
          case M_SAR: {
            if (std::strncmp(name, kScriptPrefix, std::strlen(kScriptPrefix)) != 0) break;
            copyScript(source, work, name, 1);
            // A script whose sprite is not compiled yet still lists the sprite.
            entry->name = scriptSprite(name);
            // Load enumerates M_SPR before M_SAR, so a sprite that was already copied is not
            // listed twice.
            if (!entry->name.empty() && FindEntry(M_SPR, entry->name) == nullptr)
              sprites_.push_back(std::move(entry));
            break;
          }
          default:
            break;
        }
      },
      [](int code) { ExcConsume(code, EXC_HERE, "MediaManager"); });
}

// Returns 1 after clearing when there is no source, and 0 on a negative enumeration or an
// exception. Entries copied before a failure stay listed.
int CMediaManager::Load(IMissionDoc* doc, cRdb32* source) {
  doc_ = doc;
  sounds_.clear();
  pictures_.clear();
  sprites_.clear();
  cursor_ = 0;
  if (source == nullptr) return 1;
  return excGuardWith(
      [&] {
        for (int type : {M_WAV, M_BMP, M_SPR, M_SAR}) {
          const int n = rdbEnum(source, type, [&](int t, cRdb32* db, const char* name) {
            copyIn(db, t, name);
            return 0;
          });
          if (n < 0) return 0;
        }
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "MediaManager");
        return 0;
      });
}

SprMediaEntry* CMediaManager::Import(int type, const char* path, const char* name) {
  auto* l = list(type);
  if (l == nullptr) return nullptr;
  std::string n = name != nullptr ? name : "";
  // Only sprites keep an empty name; the others fall back to the file title.
  if (n.empty() && type != M_SPR) n = fileTitle(path);
  if (FindEntry(type, n) != nullptr) {
    const std::string label = GetCategoryName(type);
    ReportError({kNameExists, 0, 0, label.c_str(), 0});
    return nullptr;
  }
  // A name the load would skip would be lost with the next save.
  if (!ItemNameAccepted(n, type == M_SPR, GetCategoryName(type))) return nullptr;
  if (n.size() > MEDIA_NAME_MAX) {
    ReportError({kImportFailed, ERR_RECNAME, 0, nullptr, 0});
    return nullptr;
  }
  // Set inside the guard but reported after it, so an unreadable picture gets its own message
  // instead of the exception-code report.
  int message = 0;
  SprMediaEntry* added = excGuardWith(
      [&]() -> SprMediaEntry* {
        cRdb32* work = working(doc_);
        auto entry = std::make_unique<SprMediaEntry>();
        entry->name = n;
        if (type == M_BMP) {
          DibPtr dib(imgGetDibFromFile(path, 0, 0, -1, -1, 0, 8, nullptr, 0));
          if (!dib) {
            message = kUnreadablePicture;
            return nullptr;
          }
          work->RecPut(M_BMP, n.c_str(), dib.get(), static_cast<size_t>(dibSize(dib.get())),
                       nullptr, 0);
        } else if (type == M_WAV) {
          // A sprite writes no record here; only its entry is added.
          rdbWavImport(path, 1, work, n.c_str(), 0);
        }
        // The entry is listed only after its record is written, so a failed write leaves no entry.
        l->push_back(std::move(entry));
        return l->back().get();
      },
      [&](int code) -> SprMediaEntry* {
        ReportError({kImportFailed, code, 0, nullptr, 0});
        return nullptr;
      });
  if (message != 0) ReportError({message, 0, 0, nullptr, 0});
  if (added != nullptr) modified();
  return added;
}

void CMediaManager::Remove(int type, SprMediaEntry* entry) {
  auto* l = list(type);
  if (l == nullptr || entry == nullptr) return;
  auto it = std::find_if(l->begin(), l->end(),
                         [entry](const std::unique_ptr<SprMediaEntry>& e) { return e.get() == entry; });
  if (it == l->end()) return;
  // A sprite's open script window goes with it, after the question its close asks; a window that
  // refuses keeps the sprite. No window may outlive the entry it edits.
  if (entry->doc != nullptr) {
    if (!entry->doc->SaveModified()) return;
    if (CEditSprDoc* doc = entry->doc) doc->CloseDocument();
    entry->doc = nullptr;
  }
  // removed_ keeps the entry alive, so the pointer in ref stays valid for the frame's TreeMediaDel
  // and afterwards.
  removed_.push_back(std::move(*it));
  l->erase(it);
  // Keeps the cursor within the shortened list: a cursor of 5 with five sprites becomes 4 after a
  // removal.
  if (type == M_SPR && cursor_ > 0) cursor_ = std::min(cursor_, sprites_.size());
  const MediaItemRef ref{entry, static_cast<uint8_t>(type)};
  FrameSend([&](IFrameSink& s) { s.TreeMediaDel(ref, doc_); });
  modified();
}

// Each call moves on from where the last one stopped and returns the next sprite for which RecChk
// gives 0. Load resets the cursor. The returned pointer lives as long as the entry does.
const char* CMediaManager::NextSprite() {
  cRdb32* work = doc_ != nullptr ? doc_->WorkingDb() : nullptr;
  while (work != nullptr && cursor_ < sprites_.size()) {
    const SprMediaEntry* e = sprites_[cursor_++].get();
    if (work->RecChk(M_SPR, e->name.c_str()) == 0) return e->name.c_str();
  }
  return nullptr;
}

// Each list runs under its own guard, so a failure among the sounds still lets pictures and
// sprites save. A throw stops only the rest of that list. The result is 0 if any list failed.
int CMediaManager::Save(cRdb32* target) {
  int ok = 1;
  auto each = [&](const std::vector<std::unique_ptr<SprMediaEntry>>& entries, auto copy) {
    const int done = excGuardWith(
        [&] {
          cRdb32* work = working(doc_);
          for (const auto& e : entries) copy(work, e->name.c_str());
          return 1;
        },
        [](int code) {
          ExcConsume(code, EXC_HERE, "MediaManager");
          return 0;
        });
    if (!done) ok = 0;
  };
  each(sounds_, [&](cRdb32* work, const char* name) { copySound(work, target, name); });
  each(pictures_, [&](cRdb32* work, const char* name) { copyPicture(work, target, name); });
  each(sprites_, [&](cRdb32* work, const char* name) {
    copySprite(work, target, name, 0);
    // The script goes out under the prefixed name next to its sprite; a sprite without a script
    // just skips it.
    copyScript(work, target, ScriptName(name).c_str(), 0);
  });
  return ok;
}

void CMediaManager::AnnounceItems() {
  for (int type : {M_WAV, M_BMP, M_SPR})
    for (const auto& e : *List(type)) {
      const MediaItemRef ref{e.get(), static_cast<uint8_t>(type)};
      FrameSend([&](IFrameSink& s) { s.TreeMediaAdd(ref, doc_); });
    }
}

int CMediaManager::CanClose() {
  for (const auto& e : sprites_)
    if (e->doc != nullptr && !e->doc->SaveModified()) return 0;
  return 1;
}

int CMediaManager::SaveDocs() {
  for (const auto& e : sprites_)
    if (e->doc != nullptr && !e->doc->SaveScript()) return 0;
  return 1;
}

void CMediaManager::CloseDocs() {
  // The pointer is cleared on every sprite entry, including those with no open window.
  for (const auto& e : sprites_) {
    if (e->doc != nullptr) e->doc->CloseDocument();
    e->doc = nullptr;
  }
}
