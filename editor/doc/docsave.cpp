// The mission's save: every part written into a new temporary pair, which then replaces the target
// pair whole.
#include <cstdio>
#include <cstring>

#include "editor/doc/editdoc.h"
#include "editor/doc/stringdoc.h"
#include "editor/doc/tempdb.h"
#include "editor/seams/clock.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbload.h"
#include "scene3d/tmapmask.h"

namespace {

// Codes of the save's steps (message indexes of the error box).
enum : int {
  kNoTemp = 14,
  kDescriptor = 19,
  kAi = 20,
  kMap = 21,
  kObjects = 22,
  kReplace = 24,
  kTasks = 27,
  kObjectives = 29,
  kBriefings = 30,
  kRaised = 53,
  kMedia = 59,
  kSaveFailed = 60,
};

constexpr size_t kTitleSize = 260;
constexpr size_t kTextureSize = 64;

// The masks of the 3D display go before a save and come back on every way out of it.
class MasksAside {
 public:
  explicit MasksAside(TMap* map) : map_(map) {
    if (map_ != nullptr) tmapMasksFree(map_);
  }
  ~MasksAside() {
    if (map_ == nullptr) return;
    excGuardWith(
        [&] {
          tmapMasksBuild(map_);
          return 0;
        },
        [](int code) {
          ExcConsume(code, EXC_HERE, "CEditDoc::OnSaveDocument");
          return 0;
        });
  }
  MasksAside(const MasksAside&) = delete;
  MasksAside& operator=(const MasksAside&) = delete;

 private:
  TMap* map_;
};

std::string objectName(const char* prefix, int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%08u", prefix, static_cast<unsigned>(number));
  return name;
}

}  // namespace

bool CEditDoc::OnSaveDocument(const std::string& path) {
  MasksAside masks(masksBuilt_ && map_ != nullptr ? map_->Map() : nullptr);
  if (!ai_.SaveAiDocs()) return false;
  if (!media_.SaveDocs()) return false;
  if (CEditStringDoc* sd = texts_.StringDoc(); sd != nullptr && !sd->WriteBack()) return false;

  int code = 0;
  int systemError = 0;
  std::string tempName, refusal;
  RdbPtr db;
  excGuardWith(
      [&] {
        db = CreateTempDB(tempName);
        if (!db) return code = kNoTemp;
        if (!map_->Save(db.get())) return code = kMap;
        if (!SaveObjects(db.get())) return code = kObjects;
        const int32_t stamp = static_cast<int32_t>(ClockGet().Milliseconds());
        if (!fullSave_) {
          if (!desc_.Save(db.get(), stamp)) code = kDescriptor;
          return code;
        }
        if (!media_.Save(db.get())) return code = kMedia;
        if (!ai_.Save(db.get())) return code = kAi;
        // The descriptor takes the AI blocks and the players' strategy names that the AI's save
        // just numbered, so it is written after them.
        ai_.SyncPlayers(&desc_, 2);
        if (!desc_.Save(db.get(), stamp)) return code = kDescriptor;
        if (!tasks_.Save(db.get())) return code = kTasks;
        if (!briefs_.Save(db.get())) return code = kBriefings;
        if (!SaveObjectives(db.get())) return code = kObjectives;
        if (SArr* list = texts_.TextList()) rdbSArrSave(list, db.get(), TEXT_LIST_NAME, 1);
        return code;
      },
      [&](int raised) {
        ExcConsume(raised, EXC_HERE, "CEditDoc::OnSaveDocument");
        return code = kRaised;
      });
  if (!CloseTempDB(db) && code == 0) code = kRaised;
  if (code == 0) {
    excGuardWith(
        [&] {
          if (int e = ReplaceDbPair(tempName, path, &refusal); e != 0) {
            code = kReplace;
            systemError = e;
          }
          return 0;
        },
        [&](int raised) {
          ExcConsume(raised, EXC_HERE, "CEditDoc::OnSaveDocument");
          return code = kRaised;
        });
  }
  DeleteTempDB(tempName);
  if (code != 0) {
    // A failed replacement names its step too, for not every system error has a text of its
    // own; where the database layer refused it, its text says what stands in the way.
    ReportError({kSaveFailed, 0, code == kReplace ? systemError : 0, path.c_str(), code}, refusal);
    return false;
  }
  SetModifiedFlag(false);
  if (IDocView* v = FirstView(); v != nullptr && map_ != nullptr) {
    const DdPoint g = map_->GetGridSize();
    v->UpdateCells(0, 0, g.x, g.y);
  }
  PropagateModified(false);
  return true;
}

// Object messages of the save go to the objects in the order they were made, oldest first: a
// loaded mission's objects were made in the order of their records, so every save numbers them
// as the save before did. One walk: the save sends dozens of messages to thousands of objects.
static void saveBroadcast(CObjManager& objects, int code, MissionSaveContext* ctx) {
  objects.BroadcastOldestFirst(ObjMsg{nullptr, nullptr, code, ctx});
}

int CEditDoc::SaveObjects(cRdb32* db) {
  return excGuardWith(
      [&] {
        uint8_t title[kTitleSize] = {};
        std::memcpy(title, missionTitle_.data(), std::min(missionTitle_.size(), kTitleSize - 1));
        db->RecPut(M_AOBJ, "TITLE_MISSION", title, sizeof title, nullptr, 0);
        uint8_t texture[kTextureSize] = {};
        std::memcpy(texture, newParams_.textureSet.data(),
                    std::min(newParams_.textureSet.size(), kTextureSize - 1));
        db->RecPut(M_ANY, "TEXTURE", texture, sizeof texture, nullptr, 0);

        MissionSaveContext ctx;
        ctx.db = db;
        for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot) {
          const PlayerDesc* p = desc_.GetPlayer(slot);
          if (p == nullptr) continue;
          ctx.player = p->Slot();
          ctx.counter = 1;  // each player's boats are numbered from 1
          for (int code : {OBJ_MSG_SAVE_BOATS, OBJ_MSG_SAVE_COMPANIONS, OBJ_MSG_SAVE_BUILDINGS,
                           OBJ_MSG_SAVE_MINES})
            saveBroadcast(*objects_, code, &ctx);
        }
        saveBroadcast(*objects_, OBJ_MSG_SAVE_ARTEFACTS, &ctx);
        saveBroadcast(*objects_, OBJ_MSG_SAVE_CONTAINERS, &ctx);
        SaveLinks(db);

        EntourageGroupRecord group;
        ctx.counter = 0;
        ctx.group = &group;
        saveBroadcast(*objects_, OBJ_MSG_SAVE_ENTOURAGE, &ctx);
        ctx.group = nullptr;
        if (ctx.counter > 0) {
          const std::string name = objectName("OBJ_", ctx.next++);
          db->RecPut(M_AOBJ, name.c_str(), group.Bytes().data(), group.Bytes().size(), nullptr,
                     ENT_GROUP_PACK_METHOD);
        }
        saveBroadcast(*objects_, OBJ_MSG_SAVE_FIELDS, &ctx);
        if (fullSave_) saveBroadcast(*objects_, OBJ_MSG_SAVE_REGIONS, &ctx);
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CEditDoc::SaveObjects");
        return 0;
      });
}

void CEditDoc::SaveLinks(cRdb32* db) {
  // Each gate's save wrote its own record number into its link field; the pair's records are
  // written again with the partner's number in place of their own.
  for (const ObjectLink& l : links_) {
    if (l.first == nullptr || l.second == nullptr) continue;
    const ObjRecord* a = l.first->GetParams();
    const ObjRecord* b = l.second->GetParams();
    if (a == nullptr || b == nullptr) continue;
    const int32_t numberA = a->Get(OBJ_BLD_LINK), numberB = b->Get(OBJ_BLD_LINK);
    if (numberA == 0 || numberB == 0) continue;
    ObjRecord ra = *a, rb = *b;
    ra.Set(OBJ_BLD_LINK, numberB);
    rb.Set(OBJ_BLD_LINK, numberA);
    db->RecPut(M_AOBJ, objectName("OBJ_", numberA).c_str(), ra.Data(), ra.Size(), nullptr, 0);
    db->RecPut(M_AOBJ, objectName("OBJ_", numberB).c_str(), rb.Data(), rb.Size(), nullptr, 0);
  }
}
