// Task and briefing command lists: fixed-size timed commands, stamped with the time, level and
// colour in force when they were added, sorted by time and stored as one packed array each.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "lib/mem/mem.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "respak/rp.h"
#include "respak/rp_tables.h"

namespace {

// A task command: kind, time, level, colour, then 67 bytes of the kind's fields.
constexpr size_t kTaskCmd = 80;
// A briefing command: kind, time, then 37 bytes of the kind's fields.
constexpr size_t kBriefCmd = 42;
constexpr size_t kTimeAt = 1;
constexpr uint32_t kInitial = 20, kGrowth = 20;

enum : uint8_t {
  kButton = 1, kSwitch = 2, kObjectives = 3, kTask = 4, kAnyTask = 5, kWave = 6, kAni = 7,
  kDefControl = 8, kTaskHead = 9,
};
enum : uint8_t { kBriefWave = 1, kBriefText = 2, kBriefAni = 3, kBriefStop = 4 };

struct Stamp {
  uint32_t time = 0;
  int32_t level = 0;
  uint8_t colour[4] = {};
};

Stamp g_stamp;
DArrPtr g_task;
DArrPtr g_brief;

// A command being built: zero-filled, fields written at their offsets.
template <size_t N>
struct Cmd {
  unsigned char b[N] = {};
  Cmd& u8(size_t at, int32_t v) {
    kv::putU8(b + at, static_cast<uint8_t>(v));
    return *this;
  }
  Cmd& i32(size_t at, int32_t v) {
    kv::putI32(b + at, v);
    return *this;
  }
  // Texts are cut to what the field holds.
  Cmd& text(size_t at, const char* s) {
    rpCopyName(b + at, rptab::kNameField, s);
    return *this;
  }
};
using TaskCmd = Cmd<kTaskCmd>;
using BriefCmd = Cmd<kBriefCmd>;

TaskCmd task(uint8_t kind) {
  TaskCmd c;
  c.u8(0, kind);
  return c;
}

BriefCmd brief(uint8_t kind) {
  BriefCmd c;
  c.u8(0, kind);
  return c;
}

// Appends with the stamp: its index, or a negative value.
int add(TaskCmd c) {
  if (!g_task) return -1;
  kv::putU32(c.b + kTimeAt, g_stamp.time);
  kv::putI32(c.b + 5, g_stamp.level);
  std::memcpy(c.b + 9, g_stamp.colour, 4);
  return rptab::append(g_task.get(), c.b);
}

int add(BriefCmd c) {
  if (!g_brief) return -1;
  kv::putU32(c.b + kTimeAt, g_stamp.time);
  return rptab::append(g_brief.get(), c.b);
}

// Orders the commands by time, as unsigned values, keeping the order of equal times.
void sortByTime(DArr* list) {
  const size_t size = list->elemSize, n = list->count;
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  auto time = [&](uint32_t i) { return kv::getU32(list->data + i * size + kTimeAt); };
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return time(x) < time(y); });
  std::vector<unsigned char> sorted(n * size);
  for (size_t i = 0; i < n; ++i) std::memcpy(sorted.data() + i * size, list->data + order[i] * size, size);
  if (n > 0) std::memcpy(list->data, sorted.data(), sorted.size());
}

// Sorts and stores a list, then frees it.
int putList(DArrPtr& list, const char* missing) {
  if (!rpDbCheck()) return 0;
  if (!list) return rptab::noTable(missing);
  sortByTime(list.get());
  const int ok = rptab::putArray(M_DAR, list.get());
  list.reset();
  return ok;
}

// The fields that ShowATask and ShowTTask share.
TaskCmd shownTask(const RpArgs& a, uint8_t which) {
  TaskCmd c = task(kAnyTask);
  c.u8(13, 1).u8(14, which).i32(15, a.I(1)).u8(19, 0).i32(20, a.I(7)).u8(25, a.I(8));
  c.i32(26, a.I(2)).i32(30, a.I(3)).i32(34, a.I(4)).i32(38, a.I(5)).i32(42, a.I(9)).i32(46, a.I(10));
  return c;
}

// The fields that every animation command starts with.
TaskCmd ani(const RpArgs& a, uint8_t how) {
  TaskCmd c = task(kAni);
  c.u8(13, 1).i32(14, a.I(1)).text(18, a.S(1)).i32(50, a.I(2)).i32(54, a.I(3)).u8(79, how);
  return c;
}

}  // namespace

void rpTaskBegin() {
  g_stamp = Stamp();
  g_task.reset();
  g_brief.reset();
}

void rpTaskEnd() { rpTaskBegin(); }

// ---- Lists and stamps ----

// inittask("name"[, "name 2"]): a new list that starts with its head command.
int rpStInittask(RpArgs& a) {
  g_task = rptab::newTable(kInitial, kTaskCmd, kGrowth);
  g_stamp = Stamp();
  if (!g_task) return 0;
  if (add(task(kTaskHead).text(13, a.S(1)).text(45, a.S(2))) < 0) {
    g_task.reset();
    return 0;
  }
  return 1;
}

int rpStPuttask(RpArgs&) { return putList(g_task, " TASK"); }

int rpStInitbriefing(RpArgs&) {
  g_brief = rptab::newTable(kInitial, kBriefCmd, kGrowth);
  g_stamp.time = 0;
  return g_brief ? 1 : 0;
}

int rpStPutbriefing(RpArgs&) { return putList(g_brief, " BRIEFING"); }

int rpStTime(RpArgs& a) {
  g_stamp.time = static_cast<uint32_t>(a.I(1));
  return 1;
}

int rpStSetLevel(RpArgs& a) {
  g_stamp.level = a.I(1);
  return 1;
}

int rpStSetColor(RpArgs& a) {
  for (int k = 0; k < 4; ++k) g_stamp.colour[k] = static_cast<uint8_t>(a.I(k + 1));
  return 1;
}

// ---- Task commands ----

int rpStShowBut(RpArgs& a) {
  return add(task(kButton).u8(13, a.I(1)).u8(14, 1).i32(15, a.I(2)).i32(19, a.I(3)).i32(23, a.I(4)).i32(27, a.I(5)));
}

int rpStHideBut(RpArgs& a) { return add(task(kButton).u8(13, a.I(1)).u8(14, 2)); }

// ShowSwitch(x1, y1, x2, y2[, x3, y3, x4, y4]): the odd values, then the even ones.
int rpStShowSwitch(RpArgs& a) {
  TaskCmd c = task(kSwitch).u8(13, 1);
  for (int k = 0; k < 4; ++k) c.i32(14 + 4 * k, a.I(2 * k + 1)).i32(30 + 4 * k, a.I(2 * k + 2));
  return add(c);
}

int rpStHideSwitch(RpArgs&) { return add(task(kSwitch).u8(13, 2)); }

int rpStShowObjectives(RpArgs& a) {
  TaskCmd c = task(kObjectives).u8(13, 1);
  for (int k = 0; k < 4; ++k) c.i32(14 + 4 * k, a.I(k + 1));
  return add(c);
}

int rpStHideObjectives(RpArgs&) { return add(task(kObjectives).u8(13, 2)); }

int rpStShowTask(RpArgs& a) {
  TaskCmd c = task(kTask).u8(13, 1);
  for (int k = 0; k < 6; ++k) c.i32(14 + 4 * k, a.I(k + 1));
  return add(c);
}

int rpStHideTask(RpArgs&) { return add(task(kTask).u8(13, 2)); }

int rpStScrollTask(RpArgs& a) { return add(task(kTask).u8(13, 3).i32(14, a.I(1))); }

// The sixth integer of ShowATask and ShowTTask is read and not stored.
int rpStShowATask(RpArgs& a) { return add(shownTask(a, 1).u8(24, a.I(11))); }

int rpStHideATask(RpArgs& a) { return add(task(kAnyTask).u8(13, 2).u8(14, 1).i32(15, a.I(1))); }

int rpStShowTTask(RpArgs& a) { return add(shownTask(a, 0)); }

int rpStHideTTask(RpArgs& a) { return add(task(kAnyTask).u8(13, 2).u8(14, 0).i32(15, a.I(1))); }

int rpStStartWave(RpArgs& a) { return add(task(kWave).text(13, a.S(1))); }

int rpStShowAni(RpArgs& a) { return add(ani(a, 1).i32(70, a.I(4)).u8(78, a.I(5))); }

int rpStHideAni(RpArgs& a) { return add(task(kAni).u8(13, 2).i32(14, a.I(1))); }

int rpStMoveAni(RpArgs& a) {
  return add(ani(a, 2).i32(58, a.I(4)).i32(62, a.I(5)).i32(66, a.I(7)).i32(70, a.I(6)).u8(78, a.I(8)));
}

int rpStShowAniFrame(RpArgs& a) { return add(ani(a, 0).i32(74, a.I(4))); }

int rpStSetDefControl(RpArgs&) { return add(task(kDefControl)); }

// ---- Briefing commands ----

int rpStBriefingWave(RpArgs& a) { return add(brief(kBriefWave).i32(5, a.I(1)).text(9, a.S(1))); }

int rpStBriefingText(RpArgs& a) {
  return add(brief(kBriefText).u8(5, a.I(3)).i32(6, a.I(1)).i32(10, a.I(2)).u8(14, a.I(4)));
}

int rpStBriefingAni(RpArgs& a) {
  return add(brief(kBriefAni).i32(5, a.I(1)).u8(9, a.I(2)).text(10, a.S(1)));
}

int rpStBriefingStop(RpArgs&) { return add(brief(kBriefStop)); }
