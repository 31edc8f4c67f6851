// The text-list document without its window: an editing copy of the mission's text list with one
// empty row at the end for a new text. Every change is written back into the mission at once and
// marks it modified; a cleared text leaves its row (and every later text keeps its number).
#pragma once

#include <cstddef>
#include <string>

#include "lib/tbl/sarr.h"

class CMissionTexts;
class IMissionDoc;

class CEditStringDoc {
 public:
  CEditStringDoc() = default;
  // The mission forgets the document.
  ~CEditStringDoc();
  CEditStringDoc(const CEditStringDoc&) = delete;
  CEditStringDoc& operator=(const CEditStringDoc&) = delete;

  // Copies the mission's texts (missing entries stay missing) and adds the row for a new text;
  // the mission records this document. 1, or 0 when the copy failed.
  int Bind(IMissionDoc* mission, CMissionTexts* texts);
  // The rows again from the mission's list (after an import), not modified.
  void Reload();

  // Setting the flag writes the list back into the mission and marks the mission modified.
  void SetModifiedFlag(bool modified);
  bool IsModified() const { return modified_; }
  // The mission's list becomes the editing list without its last row. 1, or 0 after message 40
  // when that failed (the editing list keeps the changes).
  int WriteBack();

  size_t Rows() const { return list_ ? list_->count : 0; }
  // Column 1 of a row: its text, or string 28133 when the entry is missing.
  std::string RowText(size_t row) const;
  // The row's text becomes `text`; on the last row, a new empty row follows. Writes back.
  void EditItem(size_t row, const std::string& text);
  // Clears the row's text (the entry becomes missing); nothing on the last row. Writes back.
  void DeleteItem(size_t row);

 private:
  void copyList();
  IMissionDoc* mission_ = nullptr;
  CMissionTexts* texts_ = nullptr;
  SArrPtr list_;
  bool modified_ = false;
  bool writingBack_ = false;
};
