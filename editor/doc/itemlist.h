// A task or briefing list as the item-list dialog shows and edits it, without the window: a
// private copy of the commands in time order, the texts of its three columns, and the write-back
// on OK.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/doc/taskcmd.h"

class IMissionDoc;
struct NamedList;

// The list's kind.
enum : int { ITEMLIST_PLAY = 1, ITEMLIST_TASKS = 2, ITEMLIST_BRIEF = 3 };

// Column texts (0 the time as "%06u", 1 the kind's name, 2 the description), at most 259
// characters; any bytes make some text.
std::string TaskCmdText(const TaskCmd& cmd, int column);
std::string BriefCmdText(const BriefCmd& cmd, int column);

// Where a command of `time` goes in a list: after the last command whose time is at most it (for
// a list header, kind 9 of a task list: less than it), else first. So a header goes before the
// other commands of its time and anything else after them. Times compare unsigned.
size_t ItemInsertPosition(const std::vector<std::vector<uint8_t>>& rows, uint32_t time,
                          bool header);

class CItemListModel {
 public:
  // Opening: copies the list's commands (80 bytes in modes 1 and 2, 42 in mode 3).
  CItemListModel(IMissionDoc* doc, NamedList* list, int mode);

  // The window's title: strings 28095 (mode 2) or 28150 (mode 3) with the list's name; empty in
  // mode 1, which keeps the template's.
  std::string Title() const;
  size_t Count() const { return rows_.size(); }
  const std::vector<uint8_t>& Command(size_t row) const { return rows_[row]; }
  std::string Text(size_t row, int column) const;

  // New: the command (of the mode's size) goes in by its time; returns its row.
  size_t New(const void* cmd);
  // Edit: the same time overwrites the row in place; another time moves it to where that time
  // goes. Returns the row it ends in.
  size_t Edit(size_t row, const void* cmd);
  void Delete(size_t row);
  // OK: the list's items become the copies in order; the document is marked modified.
  void Ok();

 private:
  size_t cmdSize() const { return mode_ == ITEMLIST_BRIEF ? BRIEF_CMD_SIZE : TASK_CMD_SIZE; }
  IMissionDoc* doc_;
  NamedList* list_;
  int mode_;
  std::vector<std::vector<uint8_t>> rows_;
};
