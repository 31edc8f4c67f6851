/*
 * PlayerDesc wraps one player's fixed-size byte record. CDescriptor holds the mission descriptor's
 * bytes in rec_ and the player slots in players_; the two are kept apart and merged back only by
 * Bytes. Load and LoadPlayers read the record named DESCRIPTOR_NAME from a database into them, and
 * Save writes Bytes back after stamping it. The other methods edit slots, player numbers, the
 * relation matrix, sliders and AI blocks in place. A slot counts as used only when its slot value
 * is not PLR_NONE and invalid_ is 0; GetPlayer, the numbering and the player edits all go by that
 * test.
 */
#include "editor/records/descriptor.h"

#include <algorithm>
#include <cstring>

#include "ai/ai_objarr.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"

// ---- PlayerDesc ----

PlayerDesc PlayerDesc::Template() {
  // A fresh player has kind 1, and slot and number PLR_NONE, so its slot reads as unused.
  PlayerDesc p;
  p.SetKind(1);
  p.SetSlot(PLR_NONE);
  p.SetNumber(PLR_NONE);
  return p;
}

int PlayerDesc::Read(const unsigned char* data, size_t length) {
  // Absent or short data raises ERR_INVDATA and leaves the bytes as they were.
  if (data == nullptr || length < PLAYER_DESC_SIZE) return EXC_RAISE(ERR_INVDATA);
  std::memcpy(b_.data(), data, PLAYER_DESC_SIZE);
  return 0;
}

// Copies the whole record, so out needs PLAYER_DESC_SIZE bytes of room.
void PlayerDesc::Write(unsigned char* out) const { std::memcpy(out, b_.data(), b_.size()); }

std::string PlayerDesc::Name() const { return aiGetName(b_.data() + PLR_NAME, PLR_NAME_SIZE); }
int32_t PlayerDesc::StartX() const { return kv::getI32(b_.data() + PLR_START_X); }
int32_t PlayerDesc::StartY() const { return kv::getI32(b_.data() + PLR_START_Y); }
int32_t PlayerDesc::StartLevel() const { return kv::getI32(b_.data() + PLR_START_LEVEL); }

void PlayerDesc::SetName(std::string_view name) {
  // The view is copied into a std::string so aiPutName gets a NUL-terminated name.
  aiPutName(b_.data() + PLR_NAME, PLR_NAME_SIZE, std::string(name).c_str());
}

void PlayerDesc::SetStart(int32_t x, int32_t y, int32_t level) {
  kv::putI32(b_.data() + PLR_START_X, x);
  kv::putI32(b_.data() + PLR_START_Y, y);
  kv::putI32(b_.data() + PLR_START_LEVEL, level);
}

void PlayerDesc::FillTail() {
  // Every byte from PLR_TAIL to the end becomes 0xFF.
  std::fill(b_.begin() + PLR_TAIL, b_.end(), static_cast<unsigned char>(0xFF));
}

// ---- CDescriptor ----

namespace {

PlayerDesc clearedSlot() {
  // The state of an empty slot: the template with its tail filled.
  PlayerDesc p = PlayerDesc::Template();
  p.FillTail();
  return p;
}

bool inRange(int slot) { return slot >= 0 && slot < DESC_PLAYER_SLOTS; }

}  // namespace

CDescriptor::CDescriptor() {
  // A new descriptor gets the newest version, sliders 1, 1, 0 and 2, unit limit -1, and every slot
  // empty.
  SetVersion(DESC_VERSION_NEW);
  const int sliders[4] = {1, 1, 0, 2};
  for (int i = 0; i < 4; ++i) SetSlider(i, sliders[i]);
  SetUnitLimit(-1);
  players_.fill(clearedSlot());
}

std::array<unsigned char, DESCRIPTOR_SIZE> CDescriptor::Bytes() const {
  // The player area of the copy is overwritten slot by slot from players_, which is the one source
  // of those bytes.
  std::array<unsigned char, DESCRIPTOR_SIZE> out = rec_;
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i)
    players_[i].Write(out.data() + DESC_PLAYERS + PLAYER_DESC_SIZE * i);
  return out;
}

int CDescriptor::Read(const unsigned char* data, size_t length) {
  if (data == nullptr || length < DESCRIPTOR_SIZE) return EXC_RAISE(ERR_INVDATA);
  std::memcpy(rec_.data(), data, DESCRIPTOR_SIZE);
  // The player area of rec_ is zeroed; from here on the slots live only in players_.
  std::fill(rec_.begin() + DESC_PLAYERS, rec_.begin() + DESC_RELATIONS, 0);
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i)
    players_[i].Read(data + DESC_PLAYERS + PLAYER_DESC_SIZE * i, PLAYER_DESC_SIZE);
  return 0;
}

int CDescriptor::ReadPlayers(const unsigned char* data, size_t length) {
  if (data == nullptr || length < DESCRIPTOR_SIZE) return EXC_RAISE(ERR_INVDATA);
  // Only the player count byte and the slots are taken; the rest of rec_ stays as it was.
  rec_[DESC_PLAYER_COUNT] = data[DESC_PLAYER_COUNT];
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i)
    players_[i].Read(data + DESC_PLAYERS + PLAYER_DESC_SIZE * i, PLAYER_DESC_SIZE);
  return 0;
}

namespace {

// Reads the record and hands it to `take`; 1, or 0 when anything raised (nothing is reported:
// the callers tell the user).
template <class Take>
int loadWith(cRdb32* db, const char* function, Take take) {
  // Any raised code, including a null db, an absent record or the ERR_INVDATA thrown by take,
  // lands in the second function, which consumes it under the given function name and makes the
  // result 0.
  return excGuardWith(
      [&] {
        if (db == nullptr) EXC_THROW(ERR_PARAM);
        RdbData d = db->RecGet(M_ANY, DESCRIPTOR_NAME, 1);
        if (!d) EXC_THROW(ERR_NOTFOUND);
        take(d.data(), d.size());
        return 1;
      },
      [&](int code) {
        ExcConsume(code, EXC_HERE, function);
        return 0;
      });
}

}  // namespace

int CDescriptor::Load(cRdb32* db) {
  return loadWith(db, "CDescriptor::Load", [&](const unsigned char* p, size_t n) {
    // A short record makes Read fail; that failure becomes ERR_INVDATA, so the load returns 0.
    if (Read(p, n) != 0) EXC_THROW(ERR_INVDATA);
  });
}

int CDescriptor::LoadPlayers(cRdb32* db) {
  return loadWith(db, "CDescriptor::LoadPlayers", [&](const unsigned char* p, size_t n) {
    if (ReadPlayers(p, n) != 0) EXC_THROW(ERR_INVDATA);
  });
}

int CDescriptor::Save(cRdb32* db, int32_t stamp) {
  // The stamp, the saved flag and the version go into rec_ before the write, and stay there even
  // when the write then fails.
  kv::putI32(rec_.data() + DESC_SAVE_STAMP, stamp);
  kv::putI32(rec_.data() + DESC_SAVED, 1);
  // The version's low byte becomes 5, so 0x00000203 gives 0x00000205; a result with bit 0x800 set
  // is replaced by DESC_VERSION_SIZED.
  uint32_t v = (Version() & ~0xFFu) | 5u;
  if ((v & 0x800u) != 0) v = DESC_VERSION_SIZED;
  SetVersion(v);
  return excGuardWith(
      [&] {
        if (db == nullptr) EXC_THROW(ERR_PARAM);
        const auto bytes = Bytes();
        db->RecPut(M_ANY, DESCRIPTOR_NAME, bytes.data(), bytes.size(), nullptr, 0);
        return 1;
      },
      [&](int code) {
        ExcConsume(code, EXC_HERE, "CDescriptor::Save");
        return 0;
      });
}

int CDescriptor::SetMapSize(int width, int height) {
  // Sizes are stored as 16-bit values, so anything outside the int16_t range is truncated.
  kv::putI16(rec_.data() + DESC_WIDTH, static_cast<int16_t>(width));
  kv::putI16(rec_.data() + DESC_HEIGHT, static_cast<int16_t>(height));
  // Setting a size also marks the version as sized and sets both options; the result is always 1.
  SetVersion(DESC_VERSION_SIZED);
  SetOptionA(1);
  SetOptionB(1);
  return 1;
}

bool CDescriptor::used(int slot) const {
  // A nonzero invalid_ makes every slot unused, so GetPlayer and the edits below see no players.
  return inRange(slot) && invalid_ == 0 && players_[slot].Slot() != PLR_NONE;
}

PlayerDesc* CDescriptor::GetPlayer(int slot) { return used(slot) ? &players_[slot] : nullptr; }

const PlayerDesc* CDescriptor::GetPlayer(int slot) const {
  return used(slot) ? &players_[slot] : nullptr;
}

PlayerDesc* CDescriptor::AddPlayer(int slot, int side, int32_t x, int32_t y, int32_t level,
                                   int kind, const char* name) {
  if (!inRange(slot) || used(slot)) return nullptr;
  // The lowest number no used slot holds; when all are held (-1), the template's PLR_NONE stays.
  const int number = GetFreeNumber();
  PlayerDesc& p = players_[slot];
  p = PlayerDesc::Template();
  p.SetSlot(slot);
  p.SetSide(side);
  p.SetStart(x, y, level);
  p.SetKind(kind);
  if (number >= 0) p.SetNumber(number);
  if (name != nullptr) p.SetName(name);
  // The count byte follows each add and each delete.
  ++rec_[DESC_PLAYER_COUNT];
  return &p;
}

PlayerDesc* CDescriptor::AddPlayerRecord(const PlayerDesc& player) {
  // The slot comes from the record itself; one outside the range or already used is refused with
  // null.
  const int slot = player.Slot();
  if (!inRange(slot) || used(slot)) return nullptr;
  // Taken before the record is copied in, so the incoming number cannot mark itself as held; with
  // no free number, the record keeps its own.
  const int number = GetFreeNumber();
  players_[slot] = player;
  ++rec_[DESC_PLAYER_COUNT];
  if (number >= 0) players_[slot].SetNumber(number);
  return &players_[slot];
}

void CDescriptor::ClearPlayer(int slot) {
  if (inRange(slot)) players_[slot] = clearedSlot();
}

void CDescriptor::DeletePlayer(int slot) {
  // An unused slot is left untouched, and the count is not lowered.
  if (!used(slot)) return;
  ClearPlayer(slot);
  --rec_[DESC_PLAYER_COUNT];
  // Closes the gap left by the deleted number: numbers 0, 2 and 3 become 0, 1 and 2.
  Renumber();
}

void CDescriptor::Renumber() {
  // For each number n that no used slot holds, every higher number moves down by one.
  for (int n = 0; n < DESC_PLAYER_SLOTS; ++n) {
    if (FindByNumber(n) != nullptr) continue;
    for (int s = 0; s < DESC_PLAYER_SLOTS; ++s)
      if (used(s) && players_[s].Number() > n) players_[s].SetNumber(players_[s].Number() - 1);
  }
}

// The lowest number 0..DESC_PLAYER_SLOTS-1 that no used slot holds: with 0 and 2 held it gives 1,
// and it gives -1 when all are held.
int CDescriptor::GetFreeNumber() const {
  for (int n = 0; n < DESC_PLAYER_SLOTS; ++n) {
    bool held = false;
    for (int s = 0; s < DESC_PLAYER_SLOTS && !held; ++s)
      held = used(s) && players_[s].Number() == n;
    if (!held) return n;
  }
  return -1;
}

PlayerDesc* CDescriptor::FindByNumber(int n) {
  for (int s = 0; s < DESC_PLAYER_SLOTS; ++s)
    if (used(s) && players_[s].Number() == n) return &players_[s];
  return nullptr;
}

PlayerDesc* CDescriptor::SetStartPoint(int slot, int32_t x, int32_t y, int32_t level) {
  PlayerDesc* p = GetPlayer(slot);
  if (p != nullptr) p->SetStart(x, y, level);
  return p;
}

PlayerDesc* CDescriptor::ChangeParamPlayer(int slot, int side, int kind) {
  PlayerDesc* p = GetPlayer(slot);
  if (p == nullptr) return nullptr;
  // -1 for side or kind leaves that value as it was.
  if (side != -1) p->SetSide(side);
  if (kind != -1) p->SetKind(kind);
  return p;
}

int CDescriptor::ReplacePlayer(int src, int dst) {
  // The caller may name any slot: refuse what would reach outside the record or move nobody.
  if (!inRange(dst) || !used(src)) return 0;
  // Both slots are copied before either is overwritten, because writing dst would otherwise lose
  // the player staying there.
  const bool dstUsed = used(dst);
  const PlayerDesc moving = players_[src];
  const PlayerDesc staying = players_[dst];
  players_[dst] = moving;
  players_[dst].SetSlot(dst);
  players_[src] = clearedSlot();
  // An unused dst leaves src empty; a used one sends its player to src, so the two players
  // exchange.
  if (dstUsed) {
    players_[src] = staying;
    players_[src].SetSlot(src);
  }
  // The relation of any two players follows both: rows, then columns, exchanged.
  unsigned char* r = rec_.data() + DESC_RELATIONS;
  // With src 1 and dst 3, the value at row 1, column 3 moves to row 3 when rows swap, then to row
  // 3, column 1 when columns swap, so it follows both players; with src equal to dst, nothing
  // changes and 1 is returned.
  for (int c = 0; c < DESC_PLAYER_SLOTS; ++c) std::swap(r[8 * src + c], r[8 * dst + c]);
  for (int row = 0; row < DESC_PLAYER_SLOTS; ++row) std::swap(r[8 * row + src], r[8 * row + dst]);
  return 1;
}

int CDescriptor::IsPlayerName(int slot, std::string_view name) const {
  // 0 for an unused slot or a different name.
  return used(slot) && players_[slot].Name() == name ? 1 : 0;
}

void CDescriptor::ReleasePlayerBlock(int slot, std::string_view name) {
  if (IsPlayerName(slot, name) == 0) return;
  PlayerDesc& p = players_[slot];
  // A player without a block holds 255 there: only a real block is emptied and counted off.
  if (p.AiBlock() < DESC_AI_BLOCK_SLOTS)
    std::memset(aiBlock(p.AiBlock()), 0, AI_BLOCK_SIZE);
  // The block count stops at 0 rather than going below it; the name and block index are then
  // reset.
  if (AiBlockCount() > 0) SetAiBlockCount(AiBlockCount() - 1);
  p.SetName("");
  p.SetAiBlock(PLR_NONE);
}

int32_t CDescriptor::Saved() const { return kv::getI32(rec_.data() + DESC_SAVED); }
uint32_t CDescriptor::Version() const { return kv::getU32(rec_.data() + DESC_VERSION); }
void CDescriptor::SetVersion(uint32_t v) { kv::putU32(rec_.data() + DESC_VERSION, v); }
int32_t CDescriptor::SaveStamp() const { return kv::getI32(rec_.data() + DESC_SAVE_STAMP); }
int CDescriptor::Width() const { return kv::getI16(rec_.data() + DESC_WIDTH); }
int CDescriptor::Height() const { return kv::getI16(rec_.data() + DESC_HEIGHT); }

int CDescriptor::Relation(int row, int column) const {
  // An out-of-range row or column gives 0; rows are 8 bytes apart.
  if (!inRange(row) || !inRange(column)) return 0;
  return rec_[DESC_RELATIONS + 8 * row + column];
}

void CDescriptor::SetRelation(int row, int column, int v) {
  // Out-of-range indexes change nothing; the value is stored as one byte.
  if (inRange(row) && inRange(column))
    rec_[DESC_RELATIONS + 8 * row + column] = static_cast<unsigned char>(v);
}

// Sliders are 0..3; others read as 0, and writes to them are ignored.
int CDescriptor::Slider(int i) const { return i >= 0 && i < 4 ? rec_[DESC_SLIDERS + i] : 0; }

void CDescriptor::SetSlider(int i, int v) {
  if (i >= 0 && i < 4) rec_[DESC_SLIDERS + i] = static_cast<unsigned char>(v);
}

int32_t CDescriptor::UnitLimit() const { return kv::getI32(rec_.data() + DESC_UNIT_LIMIT); }
void CDescriptor::SetUnitLimit(int32_t v) { kv::putI32(rec_.data() + DESC_UNIT_LIMIT, v); }

unsigned char* CDescriptor::aiBlock(int k) {
  // Does no range check; SetAiBlock checks the index first, and ReleasePlayerBlock checks it
  // against DESC_AI_BLOCK_SLOTS.
  return rec_.data() + DESC_AI_BLOCKS + AI_BLOCK_SIZE * static_cast<size_t>(k);
}

const unsigned char* CDescriptor::AiBlockBytes(int k) const {
  // An out-of-range block gives null, and the name and slot readers below then give "" and 0.
  if (k < 0 || k >= DESC_AI_BLOCK_SLOTS) return nullptr;
  return rec_.data() + DESC_AI_BLOCKS + AI_BLOCK_SIZE * static_cast<size_t>(k);
}

std::string CDescriptor::AiBlockName(int k) const {
  const unsigned char* b = AiBlockBytes(k);
  return b != nullptr ? aiGetName(b + AIB_NAME, AIB_NAME_SIZE) : std::string();
}

int CDescriptor::AiBlockSlot(int k) const {
  const unsigned char* b = AiBlockBytes(k);
  return b != nullptr ? b[AIB_SLOT] : 0;
}

void CDescriptor::SetAiBlock(int k, std::string_view strategyName, int slot, int kind) {
  if (k < 0 || k >= DESC_AI_BLOCK_SLOTS) return;
  unsigned char* b = aiBlock(k);
  // The block is zeroed first so nothing of a former strategy remains; it is marked active, and
  // marked human in both copies only for kind 0.
  std::memset(b, 0, AI_BLOCK_SIZE);
  aiPutName(b + AIB_NAME, AIB_NAME_SIZE, std::string(strategyName).c_str());
  b[AIB_SLOT] = static_cast<unsigned char>(slot);
  b[AIB_ACTIVE] = 1;
  b[AIB_HUMAN] = kind == 0 ? 1 : 0;
  b[AIB_HUMAN_COPY] = b[AIB_HUMAN];
}

void CDescriptor::ClearAiBlocks() {
  SetAiBlockCount(0);
  // Zeroes every byte from the first AI block up to DESC_RESERVED_END, along with the count.
  std::fill(rec_.begin() + DESC_AI_BLOCKS, rec_.begin() + DESC_RESERVED_END, 0);
}
