// The placement dialog's model: the players of a mission descriptor as a table of rows (the used
// slots in slot order) edited on a copy: which slot each player takes, human or computer, and
// either the relations between players or their teams. OK writes the copy back and tells the
// mission's objects, its computer players and the workspace tree which players moved; Cancel is
// dropping the model.
#pragma once

#include <array>

#include "editor/objects/objmsg.h"
#include "editor/records/descriptor.h"

class IMission;

// The mission whose players the OK exchanges.
class IPlayerExchange {
 public:
  virtual ~IPlayerExchange() = default;
  // Object message 65 to every map object: a new pass of player moves begins.
  virtual void ObjectsPassBegin() = 0;
  // Object message 40: the objects of a player follow it to its new slot.
  virtual void ObjectsPlayerMoved(const ObjPlayerMove& move) = 0;
  // The computer players of two slots change places.
  virtual void AiSwapPlayers(int a, int b) = 0;
  virtual IMission* Mission() = 0;
};

class CPlacementModel {
 public:
  enum Column : int {
    COL_MARK = 0,     // selects the row
    COL_SLOT = 2,     // popup: the start slot
    COL_KIND = 4,     // popup: human (20) or computer (21)
    COL_RELATES = 5,  // relations: this player relates to the selected one; teams: the team
    COL_RELATED = 6,  // relations: the selected player relates to this one
  };
  enum : int { MODE_RELATIONS = 0, MODE_TEAMS = 1, KIND_HUMAN_ID = 20, KIND_COMPUTER_ID = 21 };

  explicit CPlacementModel(const CDescriptor& target);

  CDescriptor& Copy() { return copy_; }
  int Rows() const;
  // The slot of a row, -1 outside.
  int RowSlot(int row) const;
  int Selected() const { return selected_; }
  int Mode() const { return copy_.ChoiceIndex() != 0 ? MODE_TEAMS : MODE_RELATIONS; }
  // Per slot as it was when the model was made: the slot its player sits in now, -1 for none.
  const std::array<int, DESC_PLAYER_SLOTS>& SlotMap() const { return map_; }

  // A relation cell's mark: column 5 (the row's player relates to the selected one) or 6.
  bool RelationMark(int column, int row) const;
  // The team letter of a row's player ('A' + its number).
  char TeamLetter(int row) const;

  void SelectRow(int row);
  void SetMode(int mode);
  // A click on a cell (the field's WM_FIELDPOS).
  void Click(int column, int row);
  // A popup choice (WM_FIELDSEL): the slot popup's command k moves the row's player to slot k - 1;
  // the kind popup's 20 and 21 make it human or computer.
  void Choose(int column, int row, int command);

  // Writes the copy into `target`, marks the mission modified and tells it of every player that
  // moved (doc null: only the copy is written).
  void Ok(CDescriptor& target, IPlayerExchange* doc);

 private:
  PlayerDesc* rowPlayer(int row);
  const PlayerDesc* rowPlayer(int row) const;
  void moveSlot(int row, int slot);

  CDescriptor copy_;
  std::array<int, DESC_PLAYER_SLOTS> map_;
  int selected_ = -1;
};
