/*
 * Holds the list bookkeeping that the task and briefing managers share: each list is a DArr of
 * fixed-size commands, saved as an M_DAR record under its name. Before a list is added, its name
 * is checked against both managers (through the peer) and the two reserved names, because a save
 * writes each list under its own name and two lists may not share one. Loading enumerates the
 * M_DAR records and gives each manager the ones with its element size; reserved names are logged
 * and not taken. Saving writes the task play list first, then the named lists. Every change marks
 * the document modified through IMissionDoc.
 */
#include "editor/doc/namedlist.h"

#include <algorithm>

#include "editor/doc/missiondoc.h"
#include "editor/doc/taskcmd.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbload.h"

namespace {

// 50 is the error shown for a taken name; the other two are the string ids of the label text for
// each manager's lists.
enum : int { kNameExists = 50, kTaskListLabel = 28077, kBriefListLabel = 28428 };
constexpr uint32_t kInitial = 20, kGrowth = 20;

}  // namespace

// ---- The lists of either manager ----

NamedList* CManagerLists::FindList(std::string_view name) const {
  // Exact comparison; the first match wins.
  for (const auto& l : lists_)
    if (l->name == name) return l.get();
  return nullptr;
}

void CManagerLists::DeleteList(NamedList* list) {
  // Matched by pointer, not by name, so a list of the same name in the other manager is never
  // touched.
  auto it = std::find_if(lists_.begin(), lists_.end(),
                         [list](const std::unique_ptr<NamedList>& l) { return l.get() == list; });
  // Any pointer that is not one of these lists, null included, leaves the lists and the modified
  // flag unchanged.
  if (it == lists_.end()) return;
  // Erasing destroys the unique_ptr, which frees the list and its items; the caller's pointer
  // dangles afterwards.
  lists_.erase(it);
  modified();
}

bool CManagerLists::NameTaken(std::string_view name) const {
  // Example: if the task manager's peer is the briefing manager and that manager holds "INTRO",
  // then "INTRO" is taken for a new task list. Without a peer, only this manager's lists and the
  // two reserved names count.
  return name == TASK_PLAY_NAME || name == OBJECTIVES_INDEX_NAME || FindList(name) != nullptr ||
         (peer_ != nullptr && peer_->FindList(name) != nullptr);
}

void CManagerLists::modified() {
  // Before Load there is no document, so there is nothing to mark.
  if (doc_ != nullptr) doc_->SetModifiedFlag(true);
}

DArrPtr CManagerLists::newItems() const {
  return DArrPtr(darrCreate(nullptr, kInitial, elemSize_, kGrowth));
}

NamedList* CManagerLists::addList(const char* name, DArrPtr items, int labelId) {
  // This check runs before the guard: a null or taken name shows error 50, and the passed items
  // are freed when the parameter goes out of scope.
  if (name == nullptr || NameTaken(name)) {
    ReportErrorId(kNameExists, 0, 0, labelId);
    return nullptr;
  }
  return excGuardWith(
      [&]() -> NamedList* {
        auto list = std::make_unique<NamedList>();
        list->name = name;
        // Given items are moved in; otherwise the list gets an empty array of this manager's
        // element size.
        list->items = items ? std::move(items) : newItems();
        // Raising here lets the handler log the failure and return null, so no list is ever kept
        // without an array.
        if (!list->items) EXC_THROW(ERR_NOMEM);
        // The list is appended and the document marked only once the list is fully built, so a
        // raise adds nothing.
        lists_.push_back(std::move(list));
        modified();
        return lists_.back().get();
      },
      [this](int code) -> NamedList* {
        ExcConsume(code, EXC_HERE, module_);
        return nullptr;
      });
}

int CManagerLists::saveLists(cRdb32* db, const NamedList* first) {
  return excGuardWith(
      [&] {
        // The first list, when given, is written before the named lists. A raise stops the loop,
        // so the lists after it are not written.
        if (first != nullptr) rdbDArrSave(first->items.get(), db, first->name.c_str(), 1);
        for (const auto& l : lists_) rdbDArrSave(l->items.get(), db, l->name.c_str(), 1);
        return 1;
      },
      [this](int code) {
        ExcConsume(code, EXC_HERE, module_);
        return 0;
      });
}

namespace {

// Loads the M_DAR records of one element size, in the database's order: `take` gets each one's
// name and array. 1, or 0 when a raise was caught.
template <class Take>
int loadLists(cRdb32* db, uint32_t elemSize, const char* module, Take take) {
  return excGuardWith(
      [&] {
        rdbEnum(db, M_DAR, [&](int, cRdb32* src, const char* name) {
          DArrPtr items = rdbDArrLoad(src, name, 0);
          // A record whose element size differs, or one that cannot be read, is passed over
          // silently; it belongs to the other manager or to another part of the mission.
          if (items && items->elemSize == elemSize) take(name, std::move(items));
          return 0;
        });
        return 1;
      },
      [module](int code) {
        ExcConsume(code, EXC_HERE, module);
        return 0;
      });
}

// A record of a reserved name is not taken as a list: another part of the mission writes it.
void logReserved(const char* module, const char* name, uint32_t elemSize) {
  ExcReport(EXC_HERE, 0, 0, "%s: the record %s of %u-byte elements is not loaded as a list",
            module, name, elemSize);
}

}  // namespace

// ---- Tasks ----

CManagerTask::CManagerTask() : CManagerLists(TASK_CMD_SIZE, "CManagerTask") {}

int CManagerTask::Load(IMissionDoc* doc, cRdb32* db) {
  // The document is kept even without a database, so later changes still mark it modified.
  doc_ = doc;
  if (db == nullptr) return 1;
  const int ok = excGuardWith(
      [&] {
        DArrPtr play = rdbDArrLoad(db, TASK_PLAY_NAME, 0);
        // A play list with the wrong element size is dropped here, before SetTaskPlay could adopt
        // it.
        if (play && play->elemSize != TASK_CMD_SIZE) {
          // The sheets write 80-byte commands into its elements: a list of another size is no
          // play list.
          ExcReport(EXC_HERE, 0, 0, "%s: %s has %u-byte elements; it is not loaded",
                    "CManagerTask", TASK_PLAY_NAME, play->elemSize);
          play.reset();
        }
        if (play) SetTaskPlay(TASK_PLAY_NAME, std::move(play));
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CManagerTask");
        return 0;
      });
  // If reading the play list failed, the load ends before the named lists are read.
  if (!ok) return 0;
  return loadLists(db, TASK_CMD_SIZE, module_, [&](const char* name, DArrPtr items) {
    // The enumeration meets TASKPLAY again. It was either taken or refused above, so it is skipped
    // here without a log.
    if (std::string_view(name) == TASK_PLAY_NAME) return;  // read above
    if (std::string_view(name) == OBJECTIVES_INDEX_NAME)
      logReserved(module_, name, TASK_CMD_SIZE);
    else
      AddList(name, std::move(items));
  });
}

NamedList* CManagerTask::SetTaskPlay(const char* name, DArrPtr items) {
  // An existing play list is kept. `name` and `items` are then ignored, the items being freed when
  // the call returns, and only the modified flag is set.
  if (!play_) {
    const bool made = excGuardWith(
        [&] {
          auto list = std::make_unique<NamedList>();
          // A null name falls back to TASKPLAY.
          list->name = name != nullptr ? name : TASK_PLAY_NAME;
          list->items = items ? std::move(items) : newItems();
          if (!list->items) EXC_THROW(ERR_NOMEM);
          play_ = std::move(list);
          return true;
        },
        [this](int code) {
          ExcConsume(code, EXC_HERE, module_);
          return false;
        });
    if (!made) return nullptr;
  }
  modified();
  return play_.get();
}

NamedList* CManagerTask::AddList(const char* name, DArrPtr items) {
  return addList(name, std::move(items), kTaskListLabel);
}

void CManagerTask::DeleteTaskPlay(NamedList* list) {
  // Only the current play list is freed; null or any other pointer is ignored.
  if (list == nullptr || list != play_.get()) return;
  play_.reset();
  modified();
}

int CManagerTask::Save(cRdb32* db) { return saveLists(db, play_.get()); }

void CManagerTask::AnnounceItems() {
  // The play list is announced before the named lists, each in its own frame message.
  if (play_) FrameSend([&](IFrameSink& s) { s.TreeAdd67(play_.get(), doc_); });
  for (const auto& l : lists_) FrameSend([&](IFrameSink& s) { s.TreeAdd66(l.get(), doc_); });
}

// ---- Briefings ----

CManagerBrief::CManagerBrief() : CManagerLists(BRIEF_CMD_SIZE, "ManagerBrief") {}

int CManagerBrief::Load(IMissionDoc* doc, cRdb32* db) {
  doc_ = doc;
  if (db == nullptr) return 1;
  return loadLists(db, BRIEF_CMD_SIZE, module_, [&](const char* name, DArrPtr items) {
    // Both reserved names are refused even when their elements are 42 bytes, because the task play
    // list and the objectives write records of these names.
    if (std::string_view(name) == TASK_PLAY_NAME || std::string_view(name) == OBJECTIVES_INDEX_NAME)
      logReserved(module_, name, BRIEF_CMD_SIZE);
    else
      AddList(name, std::move(items));
  });
}

NamedList* CManagerBrief::AddList(const char* name, DArrPtr items) {
  return addList(name, std::move(items), kBriefListLabel);
}

// Briefings have no play list, so no list is written first.
int CManagerBrief::Save(cRdb32* db) { return saveLists(db, nullptr); }

void CManagerBrief::AnnounceItems() {
  for (const auto& l : lists_) FrameSend([&](IFrameSink& s) { s.TreeAdd68(l.get(), doc_); });
}
