/*
 * Keeps an editable copy of one named list of task or briefing commands, kept in time order, and
 * builds the text of the dialog's three columns for each row. The constructor copies each
 * fixed-size element of the list's DArr into its own byte vector. New, Edit and Delete change only
 * those copies, and they place rows with ItemInsertPosition. Nothing reaches the list until Ok
 * writes every row back in order. Text copies a row into a TaskCmd or BriefCmd and passes it to
 * the column formatters, which turn byte fields into string-table text through small lookup
 * tables.
 */
#include "editor/doc/itemlist.h"

#include <cstring>

#include "editor/doc/missiondoc.h"
#include "editor/doc/namedlist.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/tbl/darr.h"
#include "platform/strtable.h"

namespace {

// Longest column text; cut truncates anything longer to this many characters.
constexpr size_t kTextMax = 259;

struct Choice {
  int key, id;
};
// Each table maps a byte value stored in a command to a string-table id. A value missing from a
// table shows as empty text, not as an error.
const Choice kTaskKinds[] = {{1, 28099}, {2, 28100}, {3, 28101}, {4, 28102}, {5, 28103},
                             {6, 28104}, {7, 28105}, {8, 28106}, {9, 28107}};
const Choice kActions[] = {{1, 28116}, {2, 28117}, {3, 28118}};
const Choice kButtons[] = {{0, 28112}, {1, 28113}, {2, 28114}, {3, 28115}, {4, 28479}};
const Choice kAniModes[] = {{0, 28141}, {1, 28142}, {2, 28143}};
const Choice kBriefKinds[] = {{1, 28104}, {2, 28102}, {3, 28105}, {4, 28473}};

enum : int {
  kFmtButton = 28111, kFmtSwitch = 28125, kFmtWindow = 28126, kFmtTask = 28119,
  kFmtAni = 28144, kFmtHead = 28140, kFmtBriefText = 28151, kToggleOff = 28120,
  kToggleOn = 28121, kCheck1 = 28122, kCheck2 = 28123, kCheck3 = 28124, kFlag = 28145,
  kTitleTasks = 28095, kTitleBrief = 28150,
};

// Linear search where the first matching key wins; no match gives an empty string.
template <size_t N>
std::string choice(const Choice (&table)[N], int key) {
  for (const Choice& c : table)
    if (c.key == key) return kv::stringText(c.id);
  return std::string();
}

// An unset flag gives an empty string, so its slot in the format prints nothing.
std::string flag(bool on, int id) { return on ? kv::stringText(id) : ""; }

// Zero-pads to at least six digits: 42 gives "000042", while 1234567 keeps all seven digits.
// Sixteen bytes hold any 32-bit value.
std::string timeText(uint32_t time) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06u", time);
  return buf;
}

std::string cut(std::string s) {
  if (s.size() > kTextMax) s.resize(kTextMax);
  return s;
}

// Reads the fields each kind stores at fixed offsets and fills that kind's format string; unknown
// kinds give empty text.
std::string taskDescription(const TaskCmd& c) {
  switch (c.Kind()) {
    case TASK_BUTTON:
      return kv::stringFormat(kFmtButton, choice(kButtons, c.u8(TC_BUT_BUTTON)).c_str(),
                              choice(kActions, c.u8(TC_BUT_ACTION)).c_str(), c.i32(TC_BUT_X),
                              c.i32(TC_BUT_Y), c.i32(TC_BUT_W), c.i32(TC_BUT_H));
    case TASK_SWITCH: {
      // The switch stores four A/B pairs whose values sit 4 bytes apart, so k = 2 reads offsets
      // TC_SW_A + 8 and TC_SW_B + 8.
      auto a = [&](int k) { return c.i32(TC_SW_A + 4 * k); };
      auto b = [&](int k) { return c.i32(TC_SW_B + 4 * k); };
      return kv::stringFormat(kFmtSwitch, choice(kActions, c.u8(TC_SW_ACTION)).c_str(), a(0),
                              b(0), a(1), b(1), a(2), b(2), a(3), b(3));
    }
    // Both kinds keep their action and rectangle at the same offsets, so they share one format.
    case TASK_OBJECTIVES:
    case TASK_TEXT:
      return kv::stringFormat(kFmtWindow, choice(kActions, c.u8(TC_WIN_ACTION)).c_str(),
                              c.i32(TC_WIN_X), c.i32(TC_WIN_Y), c.i32(TC_WIN_W), c.i32(TC_WIN_H));
    case TASK_WINDOW:
      // Unlike flag, the toggle always picks one of two strings, so this slot is never empty.
      return kv::stringFormat(
          kFmtTask, kv::stringText(c.u8(TC_TW_TOGGLE) != 0 ? kToggleOn : kToggleOff),
          c.u32(TC_TW_ID), choice(kActions, c.u8(TC_TW_ACTION)).c_str(),
          flag(c.u8(TC_TW_CHECK1) != 0, kCheck1).c_str(),
          flag(c.u8(TC_TW_CHECK2) != 0, kCheck2).c_str(),
          flag(c.u8(TC_TW_CHECK3) != 0, kCheck3).c_str(), c.u32(TC_TW_LINE), c.i32(TC_TW_X),
          c.i32(TC_TW_Y), c.i32(TC_TW_W), c.i32(TC_TW_H));
    case TASK_WAVE:
      return c.text(TC_WAVE_SOUND);
    case TASK_ANI:
      return kv::stringFormat(kFmtAni, c.u32(TC_ANI_ID),
                              choice(kActions, c.u8(TC_ANI_ACTION)).c_str(),
                              choice(kAniModes, c.u8(TC_ANI_MODE)).c_str(),
                              flag(c.u8(TC_ANI_FLAG) != 0, kFlag).c_str(), c.i32(TC_ANI_PARAMA),
                              c.i32(TC_ANI_PARAMB), c.i32(TC_ANI_FRAME), c.i32(TC_ANI_X1),
                              c.i32(TC_ANI_Y1), c.i32(TC_ANI_X2), c.i32(TC_ANI_Y2));
    case TASK_HEAD:
      return kv::stringFormat(kFmtHead, c.text(TC_HEAD_PICTURE).c_str(),
                              c.text(TC_HEAD_SOUND).c_str());
    default:
      return std::string();
  }
}

std::string briefDescription(const BriefCmd& c) {
  switch (c.Kind()) {
    case BRIEF_WAVE:
      return c.text(BC_WAVE_SOUND);
    case BRIEF_TEXT:
      return kv::stringFormat(kFmtBriefText, c.u32(BC_TXT_FIRST), c.u32(BC_TXT_COUNT),
                              flag(c.u8(BC_TXT_CHECK1) != 0, kCheck1).c_str(),
                              flag(c.u8(BC_TXT_CHECK2) != 0, kCheck2).c_str());
    case BRIEF_ANI:
      // A nonzero code is shown as the object it names for the stored side; a zero code falls back
      // to the sprite name.
      if (c.u32(BC_ANI_CODE) != 0) return BriefObjectName(c.u32(BC_ANI_CODE), c.u8(BC_ANI_SIDE));
      return c.text(BC_ANI_SPRITE);
    default:
      return std::string();
  }
}

}  // namespace

std::string TaskCmdText(const TaskCmd& cmd, int column) {
  switch (column) {
    // Not passed through cut, because timeText is at most ten digits long.
    case 0: return timeText(cmd.Time());
    case 1: return cut(choice(kTaskKinds, cmd.Kind()));
    case 2: return cut(taskDescription(cmd));
    default: return std::string();
  }
}

std::string BriefCmdText(const BriefCmd& cmd, int column) {
  switch (column) {
    case 0: return timeText(cmd.Time());
    case 1: return cut(choice(kBriefKinds, cmd.Kind()));
    case 2: return cut(briefDescription(cmd));
    default: return std::string();
  }
}

// Scans from the end and returns just past the first row that qualifies. With times 5, 10, 10, 20
// and a new time of 10: a non-header stops at the second 10 and returns 3; a header skips both
// 10s, stops at 5 and returns 1. An empty list gives 0. Both modes read the time at offset
// TC_TIME.
size_t ItemInsertPosition(const std::vector<std::vector<uint8_t>>& rows, uint32_t time,
                          bool header) {
  for (size_t i = rows.size(); i-- > 0;) {
    const uint32_t t = kv::getU32(rows[i].data() + TC_TIME);
    if (header ? t < time : t <= time) return i + 1;
  }
  return 0;
}

CItemListModel::CItemListModel(IMissionDoc* doc, NamedList* list, int mode)
    : doc_(doc), list_(list), mode_(mode) {
  const DArr* items = list_ != nullptr ? list_->items.get() : nullptr;
  // A missing list, missing items or an element size that differs from the mode's command size
  // leaves the model empty.
  if (items == nullptr || items->elemSize != cmdSize()) return;
  rows_.reserve(items->count);
  for (uint32_t i = 0; i < items->count; ++i) {
    const auto* p = static_cast<const uint8_t*>(darrAt(items, i));
    rows_.emplace_back(p, p + cmdSize());
  }
}

std::string CItemListModel::Title() const {
  if (list_ == nullptr || mode_ == ITEMLIST_PLAY) return std::string();
  return kv::stringFormat(mode_ == ITEMLIST_BRIEF ? kTitleBrief : kTitleTasks,
                          list_->name.c_str());
}

namespace {

// The column text of a copied command of type Cmd.
template <class Cmd>
std::string rowText(const std::vector<uint8_t>& row, int column,
                    std::string (*text)(const Cmd&, int)) {
  // Copies sizeof c.b bytes from the row into a fresh command before formatting it.
  Cmd c;
  std::memcpy(c.b, row.data(), sizeof c.b);
  return text(c, column);
}

}  // namespace

std::string CItemListModel::Text(size_t row, int column) const {
  if (row >= rows_.size()) return std::string();
  // Only brief mode uses the briefing formatter; play mode and task mode both format rows as
  // tasks.
  return mode_ == ITEMLIST_BRIEF ? rowText<BriefCmd>(rows_[row], column, BriefCmdText)
                                 : rowText<TaskCmd>(rows_[row], column, TaskCmdText);
}

size_t CItemListModel::New(const void* cmd) {
  const auto* p = static_cast<const uint8_t*>(cmd);
  // Only a non-brief command whose kind byte is TASK_HEAD is placed as a header.
  const bool header = mode_ != ITEMLIST_BRIEF && p[TC_KIND] == TASK_HEAD;
  const size_t at = ItemInsertPosition(rows_, kv::getU32(p + TC_TIME), header);
  rows_.emplace(rows_.begin() + static_cast<long>(at), p, p + cmdSize());
  return at;
}

size_t CItemListModel::Edit(size_t row, const void* cmd) {
  if (row >= rows_.size()) return row;
  const auto* p = static_cast<const uint8_t*>(cmd);
  // With an unchanged time the row stays where it is. Otherwise the row is erased first, so its
  // old slot cannot affect the new position. An out-of-range row changes nothing and comes back
  // unchanged.
  if (kv::getU32(p + TC_TIME) == kv::getU32(rows_[row].data() + TC_TIME)) {
    std::memcpy(rows_[row].data(), p, cmdSize());
    return row;
  }
  rows_.erase(rows_.begin() + static_cast<long>(row));
  return New(cmd);
}

void CItemListModel::Delete(size_t row) {
  if (row < rows_.size()) rows_.erase(rows_.begin() + static_cast<long>(row));
}

void CItemListModel::Ok() {
  // Count is reset and then every row is appended, so the list ends up holding exactly the rows in
  // their current order. The document is marked modified even when the list could not be written.
  if (list_ != nullptr && list_->items && list_->items->elemSize == cmdSize()) {
    DArr* items = list_->items.get();
    items->count = 0;
    for (const auto& r : rows_)
      darrAppend(items, r.data());
  }
  if (doc_ != nullptr) doc_->SetModifiedFlag(true);
}
