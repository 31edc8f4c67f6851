/*
 * Keeps an editing copy of the mission's text list that is one row longer than the mission's: the
 * extra last row is empty and stands for a new text. Bind and Reload fill the copy through
 * copyList. Every edit or clear goes through SetModifiedFlag, which calls WriteBack to hand the
 * mission the copy without its last row and then marks the mission modified. Raises from the list
 * calls are caught here and consumed or reported, never passed on.
 */
#include "editor/doc/stringdoc.h"

#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"

namespace {
enum : int { kWriteBackFailed = 40, kMissingText = 28133 };
// Initial size and growth step for both the editing copy and the list handed back to the mission.
constexpr uint32_t kInitial = 20, kGrowth = 20;
}  // namespace

CEditStringDoc::~CEditStringDoc() {
  // Clears the mission's record only while it still names this document, so another document bound
  // later stays recorded.
  if (texts_ != nullptr && texts_->StringDoc() == this) texts_->SetStringDoc(nullptr);
}

// The new list is built completely before it replaces list_, so a raise while copying leaves the
// previous rows in place.
void CEditStringDoc::copyList() {
  SArrPtr copy(sarrCreate(nullptr, kInitial, kGrowth));
  const SArr* from = texts_->TextList();
  for (uint32_t i = 0; from != nullptr && i < from->count; ++i)
    sarrAppend(copy.get(), from->items[i]);
  // The new-text row: with 3 texts the copy has 4 rows, rows 0..2 the texts and row 3 empty; with
  // no mission list it has only this row.
  sarrAppend(copy.get(), "");
  list_ = std::move(copy);
}

int CEditStringDoc::Bind(IMissionDoc* mission, CMissionTexts* texts) {
  mission_ = mission;
  texts_ = texts;
  if (texts_ == nullptr) return 0;
  const int ok = excGuardWith(
      [&] {
        copyList();
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CEditStringDoc::Bind");
        return 0;
      });
  // The mission records the document only after the copy succeeded.
  if (ok) texts_->SetStringDoc(this);
  return ok;
}

void CEditStringDoc::Reload() {
  if (texts_ == nullptr) return;
  excGuardWith([&] { copyList(); },
               [](int code) { ExcConsume(code, EXC_HERE, "CEditStringDoc::Reload"); });
  modified_ = false;
}

void CEditStringDoc::SetModifiedFlag(bool modified) {
  modified_ = modified;
  // writingBack_ stops a SetModifiedFlag(true) reached during the write-back from writing back a
  // second time.
  if (modified && !writingBack_) {
    writingBack_ = true;
    WriteBack();
    if (mission_ != nullptr) mission_->SetModifiedFlag(true);
    writingBack_ = false;
  }
}

int CEditStringDoc::WriteBack() {
  if (texts_ == nullptr || !list_) return 0;
  return excGuardWith(
      [&] {
        // The mission gets the texts without the row for a new one.
        const SArr* l = list_.get();
        SArrPtr texts(sarrCreate(nullptr, kInitial, kGrowth));
        // i + 1 < count stops before the new-text row: with 4 rows, items 0..2 go to the mission.
        for (uint32_t i = 0; i + 1 < l->count; ++i) sarrAppend(texts.get(), l->items[i]);
        texts_->SetTextList(std::move(texts));
        return 1;
      },
      [](int code) {
        ReportError({kWriteBackFailed, code, 0, nullptr, 0});
        return 0;
      });
}

std::string CEditStringDoc::RowText(size_t row) const {
  if (!list_ || row >= list_->count || list_->items[row] == nullptr)
    return kv::stringText(kMissingText);
  return list_->items[row];
}

void CEditStringDoc::EditItem(size_t row, const std::string& text) {
  if (!list_ || row >= list_->count) return;
  // Editing the new-text row turns it into a real text, so a fresh empty row is appended; with 4
  // rows, editing row 3 leaves 5.
  const bool last = row + 1 == list_->count;
  sarrPut(list_.get(), static_cast<uint32_t>(row), text.c_str());
  if (last) sarrAppend(list_.get(), "");
  SetModifiedFlag(true);
}

void CEditStringDoc::DeleteItem(size_t row) {
  // row + 1 >= count rejects both rows out of range and the new-text row; freeing the item keeps
  // its slot, so later rows keep their indexes.
  if (!list_ || row + 1 >= list_->count) return;
  sarrFreeItem(list_.get(), static_cast<uint32_t>(row));
  SetModifiedFlag(true);
}
