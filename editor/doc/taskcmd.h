// The commands of task and briefing lists as the media compiler writes them: 80-byte task
// commands and 42-byte briefing commands, little-endian with no padding; bytes a kind has no use
// for are 0. The lists stay DArrs of these bytes (their M_DAR records are the packed arrays);
// TaskCmd and BriefCmd read and write the fields at their offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes.h"

constexpr size_t TASK_CMD_SIZE = 80;
constexpr size_t BRIEF_CMD_SIZE = 42;
// Names in commands: 32 bytes, at most 31 characters and a NUL.
constexpr size_t CMD_NAME_FIELD = 32;

// Task command kinds.
enum : uint8_t {
  TASK_BUTTON = 1, TASK_SWITCH = 2, TASK_OBJECTIVES = 3, TASK_TEXT = 4, TASK_WINDOW = 5,
  TASK_WAVE = 6, TASK_ANI = 7, TASK_DEFCONTROL = 8, TASK_HEAD = 9,
};
// Briefing command kinds.
enum : uint8_t { BRIEF_WAVE = 1, BRIEF_TEXT = 2, BRIEF_ANI = 3, BRIEF_STOP = 4 };
// Actions of kinds 1..5 and 7.
enum : uint8_t { CMD_SHOW = 1, CMD_HIDE = 2, CMD_SCROLL = 3 };

// Field offsets of a task command.
enum : size_t {
  TC_KIND = 0, TC_TIME = 1, TC_LEVEL = 5, TC_COLOURS = 9,
  // 1 button
  TC_BUT_BUTTON = 13, TC_BUT_ACTION = 14, TC_BUT_X = 15, TC_BUT_Y = 19, TC_BUT_W = 23,
  TC_BUT_H = 27,
  // 2 switch: four values a, then four values b
  TC_SW_ACTION = 13, TC_SW_A = 14, TC_SW_B = 30,
  // 3 objectives window, 4 task-text window (4 also the lines and, for action 3, the scroll in X)
  TC_WIN_ACTION = 13, TC_WIN_X = 14, TC_WIN_Y = 18, TC_WIN_W = 22, TC_WIN_H = 26,
  TC_TXT_FIRST = 30, TC_TXT_COUNT = 34,
  // 5 task window
  TC_TW_ACTION = 13, TC_TW_CHECK1 = 14, TC_TW_ID = 15, TC_TW_TOGGLE = 19, TC_TW_LINE = 20,
  TC_TW_CHECK2 = 24, TC_TW_CHECK3 = 25, TC_TW_X = 26, TC_TW_Y = 30, TC_TW_W = 34, TC_TW_H = 38,
  TC_TW_VALUE1 = 42, TC_TW_VALUE2 = 46,
  // 6 wave
  TC_WAVE_SOUND = 13,
  // 7 animation
  TC_ANI_ACTION = 13, TC_ANI_ID = 14, TC_ANI_SPRITE = 18, TC_ANI_X1 = 50, TC_ANI_Y1 = 54,
  TC_ANI_X2 = 58, TC_ANI_Y2 = 62, TC_ANI_PARAMB = 66, TC_ANI_PARAMA = 70, TC_ANI_FRAME = 74,
  TC_ANI_FLAG = 78, TC_ANI_MODE = 79,
  // 9 list header
  TC_HEAD_PICTURE = 13, TC_HEAD_SOUND = 45,
};

// Field offsets of a briefing command.
enum : size_t {
  BC_KIND = 0, BC_TIME = 1,
  BC_WAVE_VALUE = 5, BC_WAVE_SOUND = 9,                                             // 1 wave
  BC_TXT_CHECK1 = 5, BC_TXT_FIRST = 6, BC_TXT_COUNT = 10, BC_TXT_CHECK2 = 14,      // 2 text
  BC_ANI_CODE = 5, BC_ANI_SIDE = 9, BC_ANI_SPRITE = 10,                             // 3 animation
};

// A command's bytes with readers and writers at explicit offsets; N is its size.
template <size_t N>
struct CmdBytes {
  uint8_t b[N] = {};

  uint8_t u8(size_t at) const { return b[at]; }
  uint32_t u32(size_t at) const { return kv::getU32(b + at); }
  int32_t i32(size_t at) const { return kv::getI32(b + at); }
  // A name field: up to its NUL, at most the field's 32 bytes.
  std::string text(size_t at) const {
    size_t n = 0;
    while (n < CMD_NAME_FIELD && at + n < N && b[at + n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(b + at), n);
  }

  CmdBytes& setU8(size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    return *this;
  }
  CmdBytes& setU32(size_t at, uint32_t v) {
    kv::putU32(b + at, v);
    return *this;
  }
  CmdBytes& setI32(size_t at, int32_t v) {
    kv::putI32(b + at, v);
    return *this;
  }
  // Cut to 31 characters, the rest of the field zero.
  CmdBytes& setText(size_t at, const std::string& s) {
    size_t n = s.size() < CMD_NAME_FIELD - 1 ? s.size() : CMD_NAME_FIELD - 1;
    for (size_t i = 0; i < CMD_NAME_FIELD; ++i)
      b[at + i] = i < n ? static_cast<uint8_t>(s[i]) : 0;
    return *this;
  }

  uint8_t Kind() const { return b[0]; }
  uint32_t Time() const { return u32(1); }
};

using TaskCmd = CmdBytes<TASK_CMD_SIZE>;
using BriefCmd = CmdBytes<BRIEF_CMD_SIZE>;
static_assert(sizeof(TaskCmd) == TASK_CMD_SIZE, "task command layout");
static_assert(sizeof(BriefCmd) == BRIEF_CMD_SIZE, "briefing command layout");
