/*
 * Stores, resolves and compiles against the targets of an AI-script text. AiTargetRecWrite and
 * AiTargetRecRead turn a target into a fixed 270-byte record and back, and AiTargetsPack and
 * AiTargetsUnpack wrap those records in the packed array kept in the bound workspace item.
 * CEditTxtDoc loads that array into targets tied to open missions, lets the user change them
 * through CPickItems, compiles the script once per target and writes the updated targets back.
 * CPickItems works on its own copy of the workspace tree and maps targets to checked items and
 * checked items back to targets. The process-wide flag g_textCompile keeps a second CompileFile
 * from starting while one runs.
 */
#include "editor/doc/aitargets.h"

#include <cstring>

#include "ai/ai_obj.h"
#include "editor/doc/aimanager.h"
#include "editor/doc/missiondoc.h"
#include "editor/records/descriptor.h"
#include "editor/seams/frame.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/tbl/darr.h"
#include "lib/mem/mem.h"
#include "platform/bytes.h"
#include "platform/strtable.h"

namespace {

// One text compile at a time in the whole program.
bool g_textCompile = false;

// These are passed to darrCreate as the array's initial size and growth step, next to the 270-byte
// element size.
constexpr uint32_t kInitial = 20, kGrowth = 20;
// "No target is ticked ...": OK in the picking dialog with no box ticked.
constexpr int kNoTargets = 28480;
// A target with this player skips the player-exists check in LoadTargets; Collect gives it to
// top-level items and to every AI-database item.
constexpr uint8_t kNoPlayer = 255;

}  // namespace

// ---- Stored targets ----

void AiTargetRecWrite(const AiTargetRec& rec, unsigned char* out) {
  // Zeroing first, then copying at most 259 path bytes, leaves the path field always
  // NUL-terminated and every unused byte zero.
  std::memset(out, 0, AI_TARGET_REC_SIZE);
  kv::putU8(out + 0, rec.key);
  kv::putU8(out + 1, rec.player);
  kv::putI32(out + 2, rec.position);
  kv::putI32(out + 6, rec.itemType);
  std::memcpy(out + AI_TARGET_PATH, rec.path.data(),
              std::min(rec.path.size(), AI_TARGET_PATH_SIZE - 1));
}

AiTargetRec AiTargetRecRead(const unsigned char* in) {
  AiTargetRec rec;
  rec.key = kv::getU8(in + 0);
  rec.player = kv::getU8(in + 1);
  rec.position = kv::getI32(in + 2);
  rec.itemType = kv::getI32(in + 6);
  const char* path = reinterpret_cast<const char*>(in + AI_TARGET_PATH);
  // strnlen bounds the read to the 260-byte field, so a record without a terminator still gives a
  // path of at most 260 bytes.
  rec.path.assign(path, strnlen(path, AI_TARGET_PATH_SIZE));
  return rec;
}

std::vector<unsigned char> AiTargetsPack(const std::vector<AiTargetRec>& recs) {
  DArrPtr a(darrCreate(nullptr, kInitial, AI_TARGET_REC_SIZE, kGrowth));
  unsigned char rec[AI_TARGET_REC_SIZE];
  for (const AiTargetRec& r : recs) {
    AiTargetRecWrite(r, rec);
    darrAppend(a.get(), rec);
  }
  // The vector is sized by darrPackLen so that darrPackTo can write the head and every record into
  // it.
  std::vector<unsigned char> out(darrPackLen(a.get()));
  darrPackTo(a.get(), out.data(), nullptr);
  return out;
}

std::vector<AiTargetRec> AiTargetsUnpack(const unsigned char* blob, size_t length) {
  std::vector<AiTargetRec> out;
  // A null blob or one shorter than the head gives no targets rather than an error.
  if (blob == nullptr || length < DARR_PACKED_HEAD) return out;
  const uint32_t elemSize = kv::getU32(blob + 8);
  const uint32_t count = kv::getU32(blob + 12);
  // The product is taken in 64 bits so a huge count cannot wrap. With count 2 the blob must be
  // exactly DARR_PACKED_HEAD + 540 bytes; a blob with extra or missing bytes gives no targets at
  // all.
  if (elemSize != AI_TARGET_REC_SIZE ||
      uint64_t{count} * AI_TARGET_REC_SIZE != length - DARR_PACKED_HEAD)
    return out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i)
    out.push_back(AiTargetRecRead(blob + DARR_PACKED_HEAD + size_t{i} * AI_TARGET_REC_SIZE));
  return out;
}

// ---- The text document's targets and compile ----

CEditTxtDoc::CEditTxtDoc(std::string path, CWorkspaceTree* tree)
    : path_(std::move(path)), tree_(tree) {}

CEditTxtDoc::~CEditTxtDoc() {
  // The back-pointer is cleared only while it still names this document, so another document bound
  // to the same item keeps its own.
  if (item_ != nullptr && item_->script == this) item_->script = nullptr;
}

void CEditTxtDoc::Bind(WsItemData* item, CWorkspaceTree* tree) {
  item_ = item;
  // A null tree keeps the tree given at construction.
  if (tree != nullptr) tree_ = tree;
}

void CEditTxtDoc::OnCloseDocument() {
  if (item_ != nullptr && item_->script == this) item_->script = nullptr;
  item_ = nullptr;
}

bool CEditTxtDoc::CompileRunning() { return g_textCompile; }

bool CEditTxtDoc::aiDbProject() const {
  return tree_ != nullptr && tree_->Mode() == WS_MODE_AIDB && tree_->Project() != nullptr;
}

std::vector<AiTarget> CEditTxtDoc::LoadTargets() const {
  std::vector<AiTarget> out;
  // Without a bound item, stored bytes or a tree there is nothing to resolve.
  if (item_ == nullptr || item_->targets.empty() || tree_ == nullptr) return out;
  for (const AiTargetRec& r : AiTargetsUnpack(item_->targets.data(), item_->targets.size())) {
    IMission* m = tree_->FindMissionDoc(r.path);
    // Targets whose mission is not open are dropped from the result.
    if (m == nullptr) continue;
    if (r.player != kNoPlayer && (m->Descriptor() == nullptr || m->Descriptor()->GetPlayer(r.player) == nullptr))
      continue;
    AiTarget t;
    t.key = r.key;
    t.player = r.player;
    t.itemType = r.itemType;
    t.mission = m;
    // A strategy target is found again by its index in its player's list. When that index no
    // longer holds a strategy, the target becomes its computer player (11), so that a successful
    // compile makes a new strategy.
    if (r.itemType == 54) {
      t.object = m->AiManager()->GetStrategAt(r.player, r.position);
      if (t.object == nullptr) t.itemType = 11;
    }
    out.push_back(t);
  }
  return out;
}

void CEditTxtDoc::StoreTargets(const std::vector<AiTarget>& targets) {
  if (item_ == nullptr) return;
  std::vector<AiTargetRec> recs;
  recs.reserve(targets.size());
  for (const AiTarget& t : targets) {
    AiTargetRec r;
    r.key = t.key;
    r.player = t.player;
    r.itemType = t.itemType;
    if (t.mission != nullptr) {
      r.path = t.mission->Path();
      // Only strategy targets get a position from FindEntry; every other record keeps 0. A target
      // without a mission is stored with an empty path.
      if (t.itemType == 54) t.mission->AiManager()->FindEntry(t.player, t.object, &r.position);
    }
    recs.push_back(std::move(r));
  }
  item_->targets = AiTargetsPack(recs);
}

bool CEditTxtDoc::PickTargets(std::vector<AiTarget>& targets) {
  if (tree_ == nullptr || tree_->Shell() == nullptr) return false;
  CPickItems pick(*tree_);
  pick.CheckTargets(targets);
  if (!tree_->Shell()->PickItems(pick)) return false;
  // The caller's targets are replaced only when the dialog returns OK.
  targets = pick.Collect();
  return true;
}

void CEditTxtDoc::OnPickItems() {
  std::vector<AiTarget> targets = LoadTargets();
  // On Cancel nothing is stored and the project is not marked modified.
  if (!PickTargets(targets)) return;
  if (tree_ != nullptr && tree_->Project() != nullptr) tree_->Project()->SetModifiedFlag(true);
  StoreTargets(targets);
}

int CEditTxtDoc::CompileFile(const std::string& path, bool apply) {
  // A nested call returns 0 at once. Running's destructor clears the flag on every return below.
  if (g_textCompile) return 0;
  g_textCompile = true;
  struct Running {
    ~Running() { g_textCompile = false; }
  } running;

  std::vector<AiTarget> targets;
  bool stored = false;
  if (!apply) {
    // A check-only compile runs once, on a default target with no mission, so it goes into the
    // scratch manager.
    targets.push_back(AiTarget());
  } else {
    targets = LoadTargets();
    // Targets resolved from stored records are written back after the loop, so new objects and
    // changed item types persist.
    stored = item_ != nullptr && !item_->targets.empty();
    if (targets.empty()) {
      if (!PickTargets(targets)) return 0;
      // A row chosen by its label rather than its box is no target: without a word the user
      // would wait for a strategy that never comes.
      if (targets.empty()) {
        EditorUi().Message(kv::stringText(kNoTargets), Ui::Information);
        return 0;
      }
      stored = true;
      if (tree_ != nullptr && tree_->Project() != nullptr) tree_->Project()->SetModifiedFlag(true);
    }
  }
  const bool aiDb = aiDbProject();
  int success = 0;
  for (AiTarget& t : targets) {
    CAiManager scratch;
    CAiManager* ai = t.mission != nullptr ? t.mission->AiManager() : &scratch;
    // Only a mission target (4) expects an arbiter; every other type expects a strategy.
    const int expected = t.itemType == 4 ? AI_RESULT_ARBITER : AI_RESULT_STRATEGY;
    if (expected == AI_RESULT_STRATEGY && t.mission != nullptr &&
        (t.mission->Descriptor() == nullptr || t.mission->Descriptor()->GetPlayer(t.player) == nullptr))
      break;
    ai->SetDisplayName(path_.c_str());
    int kind = expected;
    if (!apply) {
      AiCompiled r = ai->Compile(path.c_str(), kind, t.key, t.player, nullptr, false);
      // A script that writes a whole database hands back no object, but it compiled: the user
      // is told so as well.
      if (r.kind != AI_RESULT_FAILED) {
        ShowAiKindMessage(r.kind);
        success = 1;
      }
      continue;
    }
    // Outside AI-database mode the target's current object is handed over and the last flag is
    // true; in AI-database mode the object is null and the flag false.
    AiCompiled r = ai->CompileChecked(path.c_str(), t.key, t.player, kind,
                                      aiDb ? nullptr : t.object, !aiDb);
    if (!r) {
      const AiCompileError& e = ai->LastError();
      // The caret moves only for an unrejected error other than ERR_BREAK, with a frame present,
      // and only when the error lies in the compiled file or in this document's own path.
      if (ai->Rejection() == AI_REJECT_NONE && e.code != ERR_BREAK && HasFrame() &&
          (e.file == path || e.file == path_))
        GotoError(e.line, e.column);
      continue;
    }
    AiItemNote note;
    note.kind = r.kind;
    note.player = t.player;
    note.key = t.key;
    note.object = r.object;
    note.replaced = t.object;
    if (aiDb) {
      FrameSend([&](IFrameSink& s) { s.TreeAiDbItem(note, r.owned.strategy); });
    } else {
      IMission* m = t.mission;
      FrameSend([&](IFrameSink& s) { s.TreeAiItem(note, m); });
    }
    // After a success a computer player becomes a strategy target and an AI-database kind becomes
    // an AI-database item, so the stored target names the new object next time.
    if (t.itemType == 11) t.itemType = 54;
    if (t.itemType == 36) t.itemType = 80;
    t.object = r.object;
    if (t.itemType == 54) ai->OnStrategAdded(t.player, static_cast<PlrData*>(r.object), 1);
    if (t.mission != nullptr) t.mission->SetModifiedFlag(true);
    success = 1;
  }
  if (stored) StoreTargets(targets);
  return success;
}

// ---- Picking ----

CPickItems::CPickItems(const CWorkspaceTree& source)
    : tree_(source.Shell()), aiDb_(source.Mode() == WS_MODE_AIDB) {
  // tree_ was built from the source's shell in the initializer, and it is filled only after that.
  source.FillPickTree(tree_);
}

bool CPickItems::Checked(WsItem item) const {
  return std::find(checked_.begin(), checked_.end(), item) != checked_.end();
}

void CPickItems::SetChecked(WsItem item, bool checked) {
  auto it = std::find(checked_.begin(), checked_.end(), item);
  // Only items present in the tree are added, and an item is never listed twice.
  if (checked && it == checked_.end() && tree_.Exists(item)) checked_.push_back(item);
  if (!checked && it != checked_.end()) checked_.erase(it);
}

// Searches depth first from start, then through start's later siblings. In AI-database mode an
// AI-database item matches by object and any other item by its packed value against the key. In
// mission mode the mission must match; computer and strategy items must also match side and
// player; the object must match for every type except computers and files.
WsItem CPickItems::find(WsItem start, const AiTarget& t) const {
  for (WsItem i = start; i != WS_NONE;) {
    const WsItemData* d = tree_.GetItemData(i);
    bool match = d->type == t.itemType;
    if (match && aiDb_) {
      match = d->type == WS_AIDB_ITEM ? d->object == t.object : d->packed == t.key;
    } else if (match) {
      match = d->mission == t.mission;
      if (match && (d->type == WS_COMPUTER || d->type == WS_STRATEGY))
        match = d->side == t.key && d->player == t.player;
      if (match && d->type != WS_COMPUTER && d->type != WS_FILE) match = d->object == t.object;
    }
    if (match) return i;
    if (!tree_.Children(i).empty())
      if (WsItem f = find(tree_.Children(i).front(), t)) return f;
    const auto& sibs = tree_.Children(tree_.Parent(i));
    auto it = std::find(sibs.begin(), sibs.end(), i);
    // The next sibling is found by searching the parent's child list again on each step.
    i = it + 1 != sibs.end() ? *(it + 1) : WS_NONE;
  }
  return WS_NONE;
}

void CPickItems::CheckTargets(const std::vector<AiTarget>& targets) {
  const auto& top = tree_.Children(WS_NONE);
  if (top.empty()) return;
  for (const AiTarget& t : targets)
    if (WsItem i = find(top.front(), t)) SetChecked(i, true);
}

// Visits the children in pre-order. In AI-database mode a target takes its key from the object's
// key() (0 without an object) and has no player or mission. Otherwise it takes side, player and
// mission, and a computer player gets no object.
void CPickItems::collect(WsItem item, std::vector<AiTarget>& out) const {
  for (WsItem c : tree_.Children(item)) {
    if (Checked(c)) {
      const WsItemData* d = tree_.GetItemData(c);
      AiTarget t;
      t.itemType = d->type;
      if (aiDb_) {
        const auto* obj = static_cast<const PlrData*>(d->object);
        t.key = static_cast<uint8_t>(obj != nullptr ? obj->key() : 0);
        t.player = kNoPlayer;
        t.object = d->object;
      } else {
        t.key = d->side;
        t.player = d->player;
        t.object = d->type == WS_COMPUTER ? nullptr : d->object;
        t.mission = d->mission;
      }
      out.push_back(t);
    }
    collect(c, out);
  }
}

std::vector<AiTarget> CPickItems::Collect() const {
  std::vector<AiTarget> out;
  for (WsItem top : tree_.Children(WS_NONE)) {
    if (Checked(top)) {
      const WsItemData* d = tree_.GetItemData(top);
      AiTarget t;
      // A checked top-level item gives a target with no player or object, keyed by its packed
      // value only in AI-database mode.
      t.key = aiDb_ ? static_cast<uint8_t>(d->packed) : 0;
      t.player = kNoPlayer;
      t.itemType = d->type;
      if (!aiDb_) t.mission = d->mission;
      out.push_back(t);
    }
    collect(top, out);
  }
  return out;
}
