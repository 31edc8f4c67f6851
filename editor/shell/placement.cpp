/*
 * Edits a mission descriptor's players on a private copy, showing the used slots as table rows in
 * slot order and tracking the selected row. Clicks and popup choices change the copy's relations,
 * teams, kinds and slots. moveSlot also keeps `map_`, which records where each original slot's
 * player now sits. Ok is the only path back: it overwrites the target with the copy's bytes, then
 * replays the moves recorded in `map_` to the mission's objects, its computer players and the
 * tree.
 */
#include "editor/shell/placement.h"

#include "editor/doc/missiondoc.h"
#include "editor/seams/frame.h"

CPlacementModel::CPlacementModel(const CDescriptor& target) : copy_(target) {
  // Empty slots stay -1, and each used slot starts mapped to itself.
  map_.fill(-1);
  for (int s = 0; s < DESC_PLAYER_SLOTS; ++s)
    if (copy_.GetPlayer(s) != nullptr) map_[s] = s;
  // With no players the selection stays -1, so rowPlayer(selected_) gives null and every click
  // finds no selected player.
  if (Rows() > 0) selected_ = 0;
}

int CPlacementModel::Rows() const {
  int n = 0;
  for (int s = 0; s < DESC_PLAYER_SLOTS; ++s)
    if (copy_.GetPlayer(s) != nullptr) ++n;
  return n;
}

int CPlacementModel::RowSlot(int row) const {
  if (row < 0) return -1;
  // Counts down over used slots only. With slots 0 and 3 used, row 1 reaches zero at slot 3.
  for (int s = 0; s < DESC_PLAYER_SLOTS; ++s)
    if (copy_.GetPlayer(s) != nullptr && row-- == 0) return s;
  return -1;
}

PlayerDesc* CPlacementModel::rowPlayer(int row) {
  const int s = RowSlot(row);
  return s < 0 ? nullptr : copy_.GetPlayer(s);
}

const PlayerDesc* CPlacementModel::rowPlayer(int row) const {
  const int s = RowSlot(row);
  return s < 0 ? nullptr : copy_.GetPlayer(s);
}

bool CPlacementModel::RelationMark(int column, int row) const {
  const int p = RowSlot(row), q = RowSlot(selected_);
  if (p < 0 || q < 0) return false;
  if (row == selected_) return true;  // the selected player's own cells show both marks
  if (column == COL_RELATES) return copy_.Relation(p, q) != 0;
  if (column == COL_RELATED) return copy_.Relation(q, p) != 0;
  return false;
}

char CPlacementModel::TeamLetter(int row) const {
  const PlayerDesc* p = rowPlayer(row);
  // Team number 2 gives 'C'. A row outside the table gives a blank.
  return p != nullptr ? static_cast<char>('A' + p->Number()) : ' ';
}

void CPlacementModel::SelectRow(int row) {
  if (row >= 0 && row < Rows()) selected_ = row;
}

void CPlacementModel::SetMode(int mode) { copy_.SetChoiceIndex(mode); }

void CPlacementModel::Click(int column, int row) {
  PlayerDesc* p = rowPlayer(row);
  PlayerDesc* q = rowPlayer(selected_);
  if (p == nullptr) return;
  // A click on the mark column only selects, in either mode.
  if (column == COL_MARK) return SelectRow(row);
  if (q == nullptr) return;
  if (Mode() == MODE_RELATIONS) {
    // The selected player's own relation cells are disabled.
    if (row == selected_) return;
    if (column == COL_RELATES)
      copy_.SetRelation(p->Slot(), q->Slot(), copy_.Relation(p->Slot(), q->Slot()) ? 0 : 1);
    else if (column == COL_RELATED)
      copy_.SetRelation(q->Slot(), p->Slot(), copy_.Relation(q->Slot(), p->Slot()) ? 0 : 1);
    return;
  }
  if (column != COL_RELATES) return;
  if (row == selected_) {
    // Leaving a shared team for a new one of its own, while a letter is left for it.
    bool shared = false;
    int highest = 0;
    for (int r = 0; r < Rows(); ++r) {
      const PlayerDesc* o = rowPlayer(r);
      if (r != row && o->Number() == p->Number()) shared = true;
      if (o->Number() > highest) highest = o->Number();
    }
    // With numbers 0, 0, 1 and a player count of 3, the selected player shares team 0 and the
    // highest number is 1. Since 2 < 3, it takes team 2. With no spare number it stays where it
    // is.
    if (shared && highest + 1 < copy_.PlayerCount()) p->SetNumber(highest + 1);
    return;
  }
  // Joins the selected player's team. If that empties the former team, every higher number drops
  // by one so the numbers stay gapless. For example, 0, 1, 2 with the 1 joining 0 gives 0, 0, 2,
  // then 0, 0, 1.
  const int former = p->Number();
  p->SetNumber(q->Number());
  for (int r = 0; r < Rows(); ++r)
    if (rowPlayer(r)->Number() == former) return;
  for (int r = 0; r < Rows(); ++r) {
    PlayerDesc* o = rowPlayer(r);
    if (o->Number() > former) o->SetNumber(o->Number() - 1);
  }
}

void CPlacementModel::Choose(int column, int row, int command) {
  PlayerDesc* p = rowPlayer(row);
  if (p == nullptr) return;
  // Slot popup commands are 1-based.
  if (column == COL_SLOT && command >= 1 && command <= DESC_PLAYER_SLOTS) {
    moveSlot(row, command - 1);
  } else if (column == COL_KIND) {
    if (command == KIND_HUMAN_ID) p->SetKind(0);
    if (command == KIND_COMPUTER_ID) p->SetKind(1);
  }
}

void CPlacementModel::moveSlot(int row, int slot) {
  const int from = RowSlot(row);
  // Nothing changes, neither map nor selection, when the descriptor refuses the move.
  if (from < 0 || from == slot || !copy_.ReplacePlayer(from, slot)) return;
  // The selection follows the moved player: its new row is the number of used slots below its new
  // slot.
  if (row == selected_) {
    int r = 0;
    for (int s = 0; s < slot; ++s)
      if (copy_.GetPlayer(s) != nullptr) ++r;
    selected_ = r;
  }
  // The two slots exchange their entries. An original slot mapped to `from` now points at `slot`,
  // and one mapped to `slot` now points at `from`.
  for (int& m : map_) {
    if (m == from) {
      m = slot;
    } else if (m == slot) {
      m = from;
    }
  }
}

void CPlacementModel::Ok(CDescriptor& target, IPlayerExchange* doc) {
  // The pass begins before the target is overwritten.
  if (doc != nullptr) doc->ObjectsPassBegin();
  const auto bytes = copy_.Bytes();
  target.Read(bytes.data(), bytes.size());
  if (doc == nullptr) return;
  IMission* mission = doc->Mission();
  if (mission != nullptr) mission->SetModifiedFlag(true);

  // The computer players follow as the objects do: `held[s]` is the slot whose players sat in s
  // when the dialog opened.
  std::array<int, DESC_PLAYER_SLOTS> held;
  for (int s = 0; s < DESC_PLAYER_SLOTS; ++s) held[s] = s;
  for (int i = 0; i < DESC_PLAYER_SLOTS; ++i) {
    const int m = map_[i];
    if (m < 0 || m == i) continue;
    const PlayerDesc* now = copy_.GetPlayer(m);
    const int side = now != nullptr ? now->Side() : 0;
    const int slot = now != nullptr ? now->Slot() : m;
    doc->ObjectsPlayerMoved({i, slot, side, side});
    int at = 0;
    while (held[at] != i) ++at;
    if (at != m) {
      // Brings the computer players of original slot i to slot m. The exchange is recorded in
      // `held` so later moves still find their players.
      doc->AiSwapPlayers(at, m);
      std::swap(held[at], held[m]);
    }
    // Cleared so that a second Ok does not send the move again.
    map_[i] = -1;
    // Puts the side in both 16-bit halves, so side 2 gives 0x00020002. The pair puts the old slot
    // low and the new slot high, so i 1 with slot 3 gives 0x00030001.
    const uint32_t sides = static_cast<uint32_t>(side) * 65537u;
    const uint32_t pair = static_cast<uint32_t>(i) + 65536u * static_cast<uint32_t>(slot);
    FrameSend([&](IFrameSink& s) { s.TreePlayerChanged(mission, sides, pair); });
  }
}
