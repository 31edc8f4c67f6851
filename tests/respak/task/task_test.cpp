// Task and briefing command lists: the stamps, every command's fields at their offsets, the order
// by unsigned time, the packed array with its capacity and growth, and the errors.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/respak/rprecords.h"

namespace {

using namespace rprec;

// Sizes in bytes of one task command and one briefing command. The task stamp fills bytes 0 to 12,
// so a command's own fields start at 13. A briefing's fields start at 5.
constexpr size_t kTask = 80, kBrief = 42;

// A task command with its stamp: kind, time, level, colour.
RecBytes taskCmd(int kind, int64_t time = 0, int32_t level = 0, Bytes colour = {0, 0, 0, 0}) {
  // Kind at 0, 32-bit time at 1, 32-bit level at 5 and four colour bytes at 9.
  RecBytes c(kTask);
  c.u8(0, kind).i32(1, time).i32(5, level).bytes(9, colour);
  return c;
}
RecBytes briefCmd(int kind, int64_t time = 0) {
  // A briefing command keeps only its time as a stamp; level and colour are never stored.
  RecBytes c(kBrief);
  c.u8(0, kind).i32(1, time);
  return c;
}
// Each task list begins with a kind-9 command holding inittask's two texts at 13 and 45. Its
// stamps are zero, so it sorts first.
Bytes head(const std::string& s1, const std::string& s2 = "") {
  return taskCmd(9).text(13, s1).text(45, s2);
}

// Longer than any text field. The cases expect only the first 31 characters, which leaves room for
// the NUL in 32 bytes.
const std::string k40(40, 'w');

// Holds the helper that splits a list record into its commands.
class Lists : public RecordTest {
 protected:
  // The commands of a list record, each as its bytes; the array's capacity and growth too.
  std::vector<Bytes> commands(const std::string& name, size_t size, uint32_t* capacity = nullptr,
                              uint32_t* step = nullptr) {
    std::vector<Bytes> out;
    // The list is stored as a packed array record. Its 28-byte head holds the cursor at 4, element
    // size at 8, count at 12, capacity at 16 and growth step at 20.
    Rec r = rec(M_DAR, name);
    EXPECT_TRUE(r.found) << name;
    // If the record is missing or too short to have a head, no commands are returned. The failure
    // has already been reported.
    if (r.data.size() < 28) return out;
    const uint32_t count = kv::getU32(r.data.data() + 12);
    EXPECT_EQ(kv::getU32(r.data.data() + 8), size);
    EXPECT_EQ(kv::getU32(r.data.data() + 4), 0u);  // the cursor
    // The first parameter is the element count; the other two are zero.
    EXPECT_EQ(r.params, RecParams().i32(0, count).v());
    EXPECT_EQ(r.data.size(), 28 + size_t{count} * size);
    if (capacity != nullptr) *capacity = kv::getU32(r.data.data() + 16);
    if (step != nullptr) *step = kv::getU32(r.data.data() + 20);
    // The bound on the data size keeps a count larger than the data from reading past the record.
    for (size_t i = 0; i < count && 28 + (i + 1) * size <= r.data.size(); ++i)
      out.emplace_back(r.data.begin() + static_cast<long>(28 + i * size),
                       r.data.begin() + static_cast<long>(28 + (i + 1) * size));
    return out;
  }
};

TEST_F(Lists, TheTaskListIsSortedAndPacked) {
  // HideBut's time 10 is earlier than ShowBut's 50, so it must come first after sorting, even
  // though it was written second.
  ASSERT_EQ(build("inittask(\"t\")\n"
                  "Time(50) ShowBut(2, 0, 0, 100, 200)\n"
                  "Time(10) HideBut(2)\n"
                  "puttask()"),
            1)
      << reportText();
  uint32_t capacity = 0, step = 0;
  const std::vector<Bytes> cmds = commands("R1", kTask, &capacity, &step);
  // The head plus two commands.
  ASSERT_EQ(cmds.size(), 3u);
  EXPECT_EQ(cmds[0], head("t"));
  // Both button commands are kind 1. Byte 13 holds the button and byte 14 holds 1 to show or 2 to
  // hide.
  EXPECT_EQ(cmds[1], Bytes(taskCmd(1, 10).u8(13, 2).u8(14, 2)));
  EXPECT_EQ(cmds[2], Bytes(taskCmd(1, 50).u8(13, 2).u8(14, 1).i32(23, 100).i32(27, 200)));
  // Three commands fit in the first 20, so the array never grew.
  EXPECT_EQ(capacity, 20u);
  EXPECT_EQ(step, 20u);
}

// Each command's fields, stamped with the time, level and colour set before it.
struct Case {
  // The script text placed between the stamps and puttask.
  std::string statement;
  // The expected bytes of the one command it writes.
  Bytes command;
};
// Names each parameterised case after its statement in the test output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.statement; }

class TaskCommands : public Lists, public ::testing::WithParamInterface<Case> {};

TEST_P(TaskCommands, FieldsAtTheirOffsets) {
  const Case& c = GetParam();
  // The time -7 is stored as 0xFFFFFFF9 and the colour's 0x104 keeps only its low byte 4. Every
  // case's command must carry these stamps.
  ASSERT_EQ(build("inittask(\"t\") Time(-7) SetLevel(-2) SetColor(1, 2, 3, 0x104)\n" + c.statement +
                  "\nputtask()"),
            1)
      << report().code << " " << reportText();
  const std::vector<Bytes> cmds = commands("R1", kTask);
  // The head and the command under test.
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0], head("t"));
  EXPECT_EQ(cmds[1], c.command);
}

RecBytes stamped(int kind) { return taskCmd(kind, 0xFFFFFFF9u, -2, {1, 2, 3, 4}); }

// A kind-5 command: byte 13 is 1 to show and byte 14 is 1 for ShowATask or 0 for ShowTTask. The
// statement's values go to the offsets below, not in order. Byte 24 is written only for ShowATask.
RecBytes anyTask(int which, std::vector<int32_t> v) {
  RecBytes c = stamped(5);
  c.u8(13, 1).u8(14, which).i32(15, v[0]).i32(20, v[6]).u8(25, v[7]).i32(26, v[1]).i32(30, v[2]);
  c.i32(34, v[3]).i32(38, v[4]).i32(42, v[8]).i32(46, v[9]);
  if (which == 1) c.u8(24, v[10]);
  return c;
}

// Missing values get defaults: -1 for ShowSwitch's last four, and 0 and -1 for ShowTask's last
// two. ShowSwitch places its odd values at 14 to 26 and its even values at 30 to 42. MoveAni
// stores its seventh value before its sixth. StartWave ignores a second text and cuts a long one
// to 31 characters.
INSTANTIATE_TEST_SUITE_P(
    Commands, TaskCommands,
    ::testing::Values(
        Case{"ShowBut(0x103, -1, 2, 0, 799)",
             stamped(1).u8(13, 3).u8(14, 1).i32(15, -1).i32(19, 2).i32(23, 0).i32(27, 799)},
        Case{"HideBut(0x105)", stamped(1).u8(13, 5).u8(14, 2)},
        Case{"ShowSwitch(1, 2, 3, 4)",
             stamped(2).u8(13, 1).i32(14, 1).i32(18, 3).i32(22, -1).i32(26, -1).i32(30, 2).i32(34, 4)
                 .i32(38, -1).i32(42, -1)},
        Case{"ShowSwitch(1, 2, 3, 4, 5, 6, 7, 8, 9)",
             stamped(2).u8(13, 1).i32(14, 1).i32(18, 3).i32(22, 5).i32(26, 7).i32(30, 2).i32(34, 4)
                 .i32(38, 6).i32(42, 8)},
        Case{"HideSwitch()", stamped(2).u8(13, 2)},
        Case{"ShowObjectives(-1, 2, 3, 799)",
             stamped(3).u8(13, 1).i32(14, -1).i32(18, 2).i32(22, 3).i32(26, 799)},
        Case{"HideObjectives()", stamped(3).u8(13, 2)},
        Case{"ShowTask(1, 2, 3, 4)",
             stamped(4).u8(13, 1).i32(14, 1).i32(18, 2).i32(22, 3).i32(26, 4).i32(30, 0).i32(34, -1)},
        Case{"ShowTask(1, 2, 3, 4, 5, 6)",
             stamped(4).u8(13, 1).i32(14, 1).i32(18, 2).i32(22, 3).i32(26, 4).i32(30, 5).i32(34, 6)},
        Case{"HideTask()", stamped(4).u8(13, 2)},
        Case{"ScrollTask(-9)", stamped(4).u8(13, 3).i32(14, -9)},
        Case{"ShowATask(1, 2, 3, 4, 5, 6, 7)", anyTask(1, {1, 2, 3, 4, 5, 0, 7, 1, 0, 0, 0})},
        Case{"ShowATask(11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21)",
             anyTask(1, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21})},
        Case{"HideATask(-4)", stamped(5).u8(13, 2).u8(14, 1).i32(15, -4)},
        Case{"ShowTTask(11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21)",
             anyTask(0, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0})},
        Case{"HideTTask(4)", stamped(5).u8(13, 2).u8(14, 0).i32(15, 4)},
        Case{"StartWave(\"wave\", \"more\")", stamped(6).text(13, "wave")},
        Case{"StartWave(\"" + k40 + "\")", stamped(6).text(13, k40.substr(0, 31))},
        Case{"ShowAni(1, 2, 3, 4, \"ani\")",
             stamped(7).u8(13, 1).i32(14, 1).text(18, "ani").i32(50, 2).i32(54, 3).i32(70, 4).u8(78, 1)
                 .u8(79, 1)},
        Case{"ShowAni(1, 2, 3, 0, 0x102, \"" + k40 + "\")",
             stamped(7).u8(13, 1).i32(14, 1).text(18, k40.substr(0, 31)).i32(50, 2).i32(54, 3).u8(78, 2)
                 .u8(79, 1)},
        Case{"MoveAni(1, 2, 3, 4, 5, 6, 7, \"m\")",
             stamped(7).u8(13, 1).i32(14, 1).text(18, "m").i32(50, 2).i32(54, 3).i32(58, 4).i32(62, 5)
                 .i32(66, 7).i32(70, 6).u8(78, 1).u8(79, 2)},
        Case{"MoveAni(1, 2, 3, 4, 5, 6, 7, 8, \"m\")",
             stamped(7).u8(13, 1).i32(14, 1).text(18, "m").i32(50, 2).i32(54, 3).i32(58, 4).i32(62, 5)
                 .i32(66, 7).i32(70, 6).u8(78, 8).u8(79, 2)},
        Case{"ShowAniFrame(1, 2, 3, \"f\")",
             stamped(7).u8(13, 1).i32(14, 1).text(18, "f").i32(50, 2).i32(54, 3).u8(79, 0)},
        Case{"ShowAniFrame(1, 2, 3, 4, \"f\")",
             stamped(7).u8(13, 1).i32(14, 1).text(18, "f").i32(50, 2).i32(54, 3).i32(74, 4)},
        Case{"HideAni(5)", stamped(7).u8(13, 2).i32(14, 5)},
        Case{"SetDefControl()", stamped(8)}));

// The briefing list is made the same way, checked against the 42-byte commands.
class BriefingCommands : public Lists, public ::testing::WithParamInterface<Case> {};

TEST_P(BriefingCommands, FieldsAtTheirOffsets) {
  const Case& c = GetParam();
  // The level and colour set here must not appear in the briefing command. Only the time 7 is
  // stamped.
  ASSERT_EQ(build("initbriefing() Time(7) SetLevel(5) SetColor(9)\n" + c.statement + "\nputbriefing()"), 1)
      << report().code << " " << reportText();
  uint32_t capacity = 0, step = 0;
  const std::vector<Bytes> cmds = commands("R1", kBrief, &capacity, &step);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0], c.command);
  // One command leaves the array at its first capacity of 20.
  EXPECT_EQ(capacity, 20u);
  EXPECT_EQ(step, 20u);
}

// An omitted text leaves its field zero, 0x102 keeps its low byte 2, and BriefingText's third
// value defaults to 1.
INSTANTIATE_TEST_SUITE_P(
    Commands, BriefingCommands,
    ::testing::Values(Case{"BriefingWave(3, \"w\")", briefCmd(1, 7).i32(5, 3).text(9, "w")},
                      Case{"BriefingWave(-3)", briefCmd(1, 7).i32(5, -3)},
                      Case{"BriefingWave(3, \"" + k40 + "\")", briefCmd(1, 7).i32(5, 3).text(9, k40.substr(0, 31))},
                      Case{"BriefingText(1, 2)", briefCmd(2, 7).u8(5, 1).i32(6, 1).i32(10, 2)},
                      Case{"BriefingText(-1, 2, 0x103, 4)",
                           briefCmd(2, 7).u8(5, 3).i32(6, -1).i32(10, 2).u8(14, 4)},
                      Case{"BriefingAni(1, 0x102, \"a\")", briefCmd(3, 7).i32(5, 1).u8(9, 2).text(10, "a")},
                      Case{"BriefingAni(1, 2)", briefCmd(3, 7).i32(5, 1).u8(9, 2)},
                      Case{"BriefingAni(1, 2, \"" + k40 + "\")",
                           briefCmd(3, 7).i32(5, 1).u8(9, 2).text(10, k40.substr(0, 31))},
                      Case{"BriefingStop()", briefCmd(4, 7)}));

// Stamps: inittask clears all three, initbriefing only the time; they hold across the lists.
TEST_F(Lists, StampsHoldUntilReset) {
  // Both lists are open at once. Task commands after initbriefing still go to the task list and
  // take the time it reset to 0. SetLevel() and SetColor() with no values reset to 0.
  ASSERT_EQ(build("Time(5) SetLevel(3) SetColor(9, 9, 9, 9)\n"
                  "inittask(\"" + k40 + "\", \"b\") HideTask()\n"
                  "SetColor(255, 0, 128) SetLevel(-1) Time(30) HideTask() HideSwitch()\n"
                  "initbriefing() BriefingStop() HideTask()\n"
                  "Time(40) BriefingStop() SetLevel() SetColor() HideTask()\n"
                  "puttask() putbriefing()"),
            1)
      << reportText();
  const std::vector<Bytes> task = commands("R1", kTask);
  ASSERT_EQ(task.size(), 6u);
  // SetColor with three values leaves the fourth byte zero.
  const Bytes red = {0xFF, 0x00, 0x80, 0x00};
  EXPECT_EQ(task[0], head(k40.substr(0, 31), "b"));
  EXPECT_EQ(task[1], Bytes(taskCmd(4).u8(13, 2)));
  // Sorting is stable, so the two time-0 HideTask commands keep their statement order after the
  // head.
  EXPECT_EQ(task[2], Bytes(taskCmd(4, 0, -1, red).u8(13, 2)));  // initbriefing set the time to 0
  EXPECT_EQ(task[3], Bytes(taskCmd(4, 30, -1, red).u8(13, 2)));
  EXPECT_EQ(task[4], Bytes(taskCmd(2, 30, -1, red).u8(13, 2)));
  EXPECT_EQ(task[5], Bytes(taskCmd(4, 40).u8(13, 2)));
  // puttask ran first and took R1, so the briefing list is R2.
  const std::vector<Bytes> brief = commands("R2", kBrief);
  ASSERT_EQ(brief.size(), 2u);
  // The briefing's time-0 command was written after initbriefing reset the time.
  EXPECT_EQ(brief[0], Bytes(briefCmd(4, 0)));
  EXPECT_EQ(brief[1], Bytes(briefCmd(4, 40)));
}

// A long list in a random order of times, some equal, some past 2^31: sorted by unsigned time,
// equal times in statement order; the array grows in steps of 20.
TEST_F(Lists, OrderIsStableByUnsignedTime) {
  // (0x7FFFFFFF is no value of a script: it marks a missing variable.)
  const uint32_t times[] = {0, 1, 2, 0x7FFFFFFE, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  // The fixed seed gives the same order of times on every run.
  std::mt19937 rng(14);
  std::string task = "inittask(\"t\")\n", brief = "initbriefing()\n";
  std::vector<std::pair<uint32_t, int>> order;  // time, then the statement's number
  for (int i = 0; i < 301; ++i) {
    const uint32_t t = times[rng() % 7];
    char time[32];
    // Times are written in hex, so values from 0x80000000 up reach the script as unsigned numbers.
    std::snprintf(time, sizeof time, "Time(0x%X) ", t);
    task += time + ("ScrollTask(" + std::to_string(i) + ")\n");
    brief += time + ("BriefingWave(" + std::to_string(i) + ")\n");
    order.emplace_back(t, i);
  }
  // Gives the expected order: unsigned time, with equal times kept in statement order.
  std::stable_sort(order.begin(), order.end(), [](auto& x, auto& y) { return x.first < y.first; });
  ASSERT_EQ(build(task + "puttask()\n" + brief + "putbriefing()"), 1) << reportText();

  uint32_t capacity = 0, step = 0;
  const std::vector<Bytes> cmds = commands("R1", kTask, &capacity, &step);
  // The head plus 301 commands.
  ASSERT_EQ(cmds.size(), 302u);
  EXPECT_EQ(cmds[0], head("t"));
  for (size_t i = 0; i < order.size(); ++i) {
    // The time is at offset 1 and ScrollTask's value, the statement number, is at 14.
    EXPECT_EQ(kv::getU32(cmds[i + 1].data() + 1), order[i].first) << i;
    EXPECT_EQ(kv::getI32(cmds[i + 1].data() + 14), order[i].second) << i;
  }
  // 302 commands start at capacity 20 and grow in steps of 20 until they fit: 20 + 15 × 20 = 320.
  EXPECT_EQ(capacity, 320u);
  EXPECT_EQ(step, 20u);

  const std::vector<Bytes> briefs = commands("R2", kBrief, &capacity, &step);
  ASSERT_EQ(briefs.size(), 301u);
  // A briefing list has no head. BriefingWave's value sits at offset 5.
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(kv::getU32(briefs[i].data() + 1), order[i].first) << i;
    EXPECT_EQ(kv::getI32(briefs[i].data() + 5), order[i].second) << i;
  }
  // 301 commands also need 320.
  EXPECT_EQ(capacity, 320u);
}

TEST_F(Lists, ErrorsOfTheStatements) {
  // -125 is a value out of range or a missing value, with the statement as text. -147 is a command
  // with no open list, which includes after its put. -148 is a put with no open list, with the
  // list's name as text.
  const ErrorCase cases[] = {
      // Values outside their ranges, and too few values.
      {"inittask(\"t\") ShowBut(1, 0, 0, 800, 10)", -125, "ShowBut"},
      {"inittask(\"t\") ShowBut(1, 0, 0, 10, -1)", -125, "ShowBut"},
      {"inittask(\"t\") ShowBut(1, 0, 0, 10)", -125, "ShowBut"},
      {"inittask(\"t\") ShowObjectives(1, 2, 800, 0)", -125, "ShowObjectives"},
      {"inittask(\"t\") ShowTask(1, 2, 3, -1)", -125, "ShowTask"},
      {"inittask(\"t\") ShowATask(1, 2, 3, 4, 5, 6, -1)", -125, "ShowATask"},
      {"inittask(\"t\") ShowATask(1, 2, 3, 800, 5, 6, 7)", -125, "ShowATask"},
      {"inittask(\"t\") ShowATask(1, 2, 3, 4, 5, 6, 7, 1, 800)", -125, "ShowATask"},
      {"inittask(\"t\") ShowTTask(1, 2, 3, 4, 5, 6, 7, 1, 0, 800)", -125, "ShowTTask"},
      {"inittask(\"t\") ShowAni(1, 2, 3, -1, \"a\")", -125, "ShowAni"},
      {"inittask(\"t\") ShowAni(1, 2, 3, 4)", -125, "ShowAni"},
      {"inittask(\"t\") MoveAni(1, 2, 3, 4, 5, -1, 0, \"a\")", -125, "MoveAni"},
      {"inittask(\"t\") MoveAni(1, 2, 3, 4, 5, 0, -1, \"a\")", -125, "MoveAni"},
      {"inittask(\"t\") ShowAniFrame(1, 2, 3, -1, \"a\")", -125, "ShowAniFrame"},
      {"inittask(\"t\") StartWave()", -125, "StartWave"},
      {"inittask()", -125, "inittask"},
      {"Time()", -125, "Time"},
      {"initbriefing() BriefingText(1)", -125, "BriefingText"},
      {"initbriefing() BriefingWave()", -125, "BriefingWave"},
      {"initbriefing() BriefingAni(1)", -125, "BriefingAni"},
      // Commands without their list, also after it was written.
      {"ShowBut(1, 0, 0, 10, 10)", -147, ""},
      {"inittask(\"t\") puttask() HideTask()", -147, ""},
      {"BriefingStop()", -147, ""},
      {"initbriefing() putbriefing() BriefingStop()", -147, ""},
      {"puttask()", -148, " TASK"},
      {"inittask(\"t\") puttask() puttask()", -148, " TASK"},
      {"putbriefing()", -148, " BRIEFING"},
      {"initbriefing() putbriefing() putbriefing()", -148, " BRIEFING"},
  };
  // Each body is compiled on its own and must end with its code and text.
  for (const ErrorCase& c : cases) fails(named(c.body), c.code, c.text);
  // With no database open, each put stops the compile with -149.
  expectNoDatabase({"inittask(\"t\") puttask()", "initbriefing() putbriefing()"});
}

}  // namespace
