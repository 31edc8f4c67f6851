// A mission's texts: its text list (record "DESCRIPTION", a string array whose entries keep
// their numbers) and its objectives, an ordered list of line numbers into it, stored twice: as
// the numbers ("1OBJECTIVES", for the game) and as the texts ("OBJECTIVES", from which a load
// finds the numbers again). The mission document holds one.
#pragma once

#include <cstdint>

#include "lib/tbl/darr.h"
#include "lib/tbl/sarr.h"

class cRdb32;
class CEditStringDoc;

inline constexpr char TEXT_LIST_NAME[] = "DESCRIPTION";
inline constexpr char OBJECTIVES_NAME[] = "OBJECTIVES";

class CMissionTexts {
 public:
  // Null while the mission has none.
  SArr* TextList() const { return textList_.get(); }
  DArr* Objectives() const { return objectives_.get(); }

  // A new empty text list in place of the old one (null after a raised error).
  void CreateTextList();
  // The text list becomes a copy of `list`, missing entries included.
  void ReplaceTextList(const SArr* list);
  // Takes `list` as the text list.
  void SetTextList(SArrPtr list) { textList_ = std::move(list); }
  // The index of the first present entry equal to `text` without regard to ASCII case; -1 when
  // none or there is no list.
  int FindText(const char* text) const;

  // The empty objectives list when there is none.
  void CreateObjectives();
  // Rebuilds the objectives from the texts of "OBJECTIVES" (a missing record leaves none): each
  // text takes the index of its line in the text list, or is appended to it (a text list is made
  // when there is none). An absent entry has no text to look for: it is logged and left. A
  // raised error ends the rebuilding and keeps what was taken. Always 1.
  int LoadObjectives(cRdb32* source);
  // With objectives: "1OBJECTIVES" (the numbers) and "OBJECTIVES" (the text of each number, an
  // absent entry for a number outside the text list), both packed. 1, or 0 when a raise was
  // caught.
  int SaveObjectives(cRdb32* db);
  void FreeObjectives() { objectives_.reset(); }

  // The open text-list document, which a new text list reloads; null when none.
  CEditStringDoc* StringDoc() const { return stringDoc_; }
  void SetStringDoc(CEditStringDoc* doc) { stringDoc_ = doc; }

 private:
  SArrPtr textList_;
  DArrPtr objectives_;
  CEditStringDoc* stringDoc_ = nullptr;
};
