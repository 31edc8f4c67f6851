/*
 * Keeps the undo history as a deque of steps capped by limit_. The deque is fed through one open
 * step, which AddCell and AddObject fill and EndStep pushes. UndoRecordCell and UndoRestoreCells
 * connect it to the cell rules of map_cnt.h, so that restoring one buffer's step records the
 * replaced squares into the other buffer.
 */
#include "editor/map/undo.h"

#include "editor/map/map_cnt.h"

int CUndoBuffer::SetLimit(int limit) {
  if (limit < 0) return 0;
  limit_ = limit;
  Trim();
  return 1;
}

void CUndoBuffer::BeginStep() { open_ = std::make_unique<UndoStep>(); }

int CUndoBuffer::AddCell(const UndoCell& change) {
  if (!open_) return 0;
  open_->cells.push_back(change);
  return 1;
}

int CUndoBuffer::AddObject(const void* data, int length, int kind) {
  if (!open_ || data == nullptr || length < 0) return 0;
  const auto* p = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller's data need not outlive the call.
  open_->objects.push_back({kind, std::vector<uint8_t>(p, p + length)});
  return 1;
}

int CUndoBuffer::EndStep() {
  if (!open_) return 0;
  // Once pushed, the step belongs to the list only.
  return Push(std::move(open_));
}

int CUndoBuffer::Push(UndoStepPtr step) {
  if (step) steps_.push_back(std::move(step));
  Trim();
  return 1;
}

UndoStepPtr CUndoBuffer::Pop() {
  if (steps_.empty()) return nullptr;
  UndoStepPtr s = std::move(steps_.back());
  steps_.pop_back();
  return s;
}

void CUndoBuffer::Clear() { steps_.clear(); }

void CUndoBuffer::Trim() {
  while (steps_.size() > static_cast<size_t>(limit_)) steps_.pop_front();
}

void UndoRecordCell(void* recorder, int x, int y, int level) {
  const auto* r = static_cast<const UndoCellRecorder*>(recorder);
  if (r == nullptr || r->buffer == nullptr) return;
  UndoCell c;
  cntGetRaw(r->grid, x, y, level, &c.cell);
  c.x = x;
  c.y = y;
  c.level = level;
  r->buffer->AddCell(c);
}

void UndoRestoreCells(const UndoStep& step, TMapGrid* grid, CUndoBuffer* other) {
  UndoCellRecorder rec{grid, other};
  // The step is walked back to front. A square changed A to B, then B to C, was recorded as A and
  // then B; restoring B and then A leaves it at A.
  for (auto it = step.cells.rbegin(); it != step.cells.rend(); ++it)
    cntRestore(grid, it->x, it->y, it->level, it->cell, other ? UndoRecordCell : nullptr, &rec);
}
