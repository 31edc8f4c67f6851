// The undo history of a mission document. A document keeps two buffers, the undo buffer and the
// redo buffer; each is a bounded list of steps. A step holds what one user action did: the
// terrain squares it overwrote and the map objects it added or removed.
//
// Recording: BeginStep opens a step, AddCell / AddObject record into it while the action works
// (changes offered while no step is open are ignored), EndStep pushes it; beyond the limit the
// oldest steps are dropped. Applying: Pop the newest step of one buffer, BeginStep on the other,
// put every change back newest first (UndoRestoreCells for the terrain; each restore records the
// value it replaces into the other buffer), EndStep on the other buffer.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "mediacache/tmap.h"

// The undo depth when the application's configuration gives none.
constexpr int UNDO_DEFAULT_DEPTH = 100;

// Kinds of object change.
enum : int {
  UNDO_OBJ_CREATED = 1,  // data: the 20-byte placement {class code, x, y, level, layer}
  UNDO_OBJ_DELETED = 2,  // data: the object's whole parameter record
  // A link of two gates that a deletion or a lift undid: data: the two gates' 20-byte
  // placements. Recorded before the gate's own entry, so that it is applied after the gate is back.
  UNDO_OBJ_LINKED = 3,
  // A deleted player's descriptor entry, relations and computer players, which the document
  // keeps: data {3002, the document's number for them}. Recorded before his start point's
  // deletion, so that the undo applies it once the start point has brought the player back.
  UNDO_OBJ_PLAYER = 4,
  UNDO_OBJ_CHANGED = 5,  // data: the 20-byte placement, then the object's record before the change
};

// A terrain square before a change: its words and where it lies (x, y in squares).
struct UndoCell {
  MapCell cell;
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
};

struct UndoObject {
  int kind = 0;
  std::vector<uint8_t> data;
};

// One user action. Both lists are in recording order: the newest change is the last, and a step
// is applied from the back.
struct UndoStep {
  std::vector<UndoCell> cells;
  std::vector<UndoObject> objects;
};
using UndoStepPtr = std::unique_ptr<UndoStep>;

class CUndoBuffer {
 public:
  CUndoBuffer() = default;
  CUndoBuffer(const CUndoBuffer&) = delete;
  CUndoBuffer& operator=(const CUndoBuffer&) = delete;

  // The largest number of steps kept (0 keeps none); the oldest steps beyond it are dropped,
  // the rest stay in order. A negative limit changes nothing and returns 0; else 1.
  int SetLimit(int limit);
  int Limit() const { return limit_; }

  // Opens a new empty step. A step left open by an interrupted action is dropped.
  void BeginStep();
  // Record into the open step; non-zero when recorded, 0 while no step is open (and, for
  // AddObject, for null data or a negative length).
  int AddCell(const UndoCell& change);
  int AddObject(const void* data, int length, int kind);
  // Closes the open step and pushes it; non-zero when a step was pushed.
  int EndStep();
  // Drops the open step without pushing it (an action that failed part way).
  void DropStep() { open_.reset(); }
  // Closes the open step and hands it over unpushed, for an action that failed part way to take
  // back what it recorded; null when no step is open.
  UndoStepPtr TakeStep() { return std::move(open_); }

  // Appends a step as the newest, dropping the oldest beyond the limit. Returns 1.
  int Push(UndoStepPtr step);
  // The newest step, taken out of the list; null when the list is empty.
  UndoStepPtr Pop();
  // Drops every step of the list; a step being recorded stays open.
  void Clear();

  bool Recording() const { return open_ != nullptr; }
  // The step being recorded, or null.
  const UndoStep* Current() const { return open_.get(); }
  // The newest step of the list, or null.
  const UndoStep* Newest() const { return steps_.empty() ? nullptr : steps_.back().get(); }
  int Count() const { return static_cast<int>(steps_.size()); }
  bool Empty() const { return steps_.empty(); }

 private:
  void Trim();

  std::deque<UndoStepPtr> steps_;  // oldest first
  int limit_ = UNDO_DEFAULT_DEPTH;
  UndoStepPtr open_;
};

// Records, into `buffer`, the square that a cell rule of map_cnt.h is about to change on
// `grid`: pass UndoRecordCell as the rule's callback with this as its user data.
struct UndoCellRecorder {
  const TMapGrid* grid = nullptr;
  CUndoBuffer* buffer = nullptr;
};
void UndoRecordCell(void* recorder, int x, int y, int level);

// Puts the step's terrain squares back, newest first, each with no rule run (so the squares get
// exactly their old words); the value each restore replaces is recorded into `other` (may be
// null). Squares outside the grid are skipped.
void UndoRestoreCells(const UndoStep& step, TMapGrid* grid, CUndoBuffer* other);
