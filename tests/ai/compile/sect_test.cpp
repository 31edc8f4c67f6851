// Sections and orders set the fields at their offsets; events, conditions, loops, assignments
// and actions compile into the item arrays built here by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ai/compile/compile_util.h"

namespace {

using ctest::compile;
using ctest::EI;
using ctest::END;
using ctest::ES;
using ctest::i16;
using ctest::i32;
using ctest::ok;
using ctest::ST;
using ctest::u8;

// The fleet handed back after the orders.
std::unique_ptr<FltData> fleet(const std::string& orders, const char* open = "OpenFleet(\"F\", 2, 3)") {
  // Wraps the orders between the opening line and CloseFleet and moves the fleet out of the
  // result; the pointer is null if the compile produced no fleet, which is why callers assert it.
  ctest::Run r = ok(std::string(open) + "\n" + orders + "\nCloseFleet()");
  return std::move(r.result.fleet);
}

TEST(Sections, FleetHeadAndOrders) {
  // The fourth argument, 35, is clamped to 20 at offset 95. The fifth is kept as one byte, so 300
  // reads back as 300 & 0xFF = 44. OpenFleet writes 900 at offset 0 and 0x3FFFFFFF at 575 whatever
  // its arguments.
  auto f = fleet("", "OpenFleet(\"Raiders\", 3, -4, 35, 300)");
  ASSERT_TRUE(f);
  const unsigned char* h = f->head.data();
  EXPECT_EQ(i32(h, 0), 900);
  EXPECT_EQ(i16(h, 25), 3);
  EXPECT_EQ(i16(h, 91), -4);
  EXPECT_EQ(i16(h, 95), 20);     // clamped to 0..20
  EXPECT_EQ(u8(h, 97), 300 & 0xFF);
  EXPECT_EQ(i32(h, 575), 0x3FFFFFFF);
  // Defaults of OpenFleet.
  f = fleet("");
  ASSERT_TRUE(f);
  EXPECT_EQ(i16(f->head.data(), 95), 10);
  EXPECT_EQ(u8(f->head.data(), 97), 8);
}

// Each case is one order and the header fields it must leave, given as offset, width and value.
// Some values are computed by the compiler rather than copied: HomePosition's sixth argument, 9,
// reads back as 225 at offset 231, and RepairStaff's 150 is clamped to 99.
TEST(Sections, FleetOrdersWithDefaultsAndLimits) {
  struct Field {
    size_t at;
    int width;
    int32_t value;
  };
  struct Case {
    const char* order;
    std::vector<Field> fields;
  };
  // Negative arguments choose defaults: Raid(1, 2, -1, ...) leaves the same trailing fields as
  // Raid(), and Help's three -5s give 1, 0 and 1. Build writes its second argument over the
  // 0x3FFFFFFF that OpenFleet left at 575.
  const Case cases[] = {
      {"HomePosition(1)",
       {{224, 1, 1}, {225, 2, -1}, {227, 2, -1}, {229, 2, -1}, {241, 4, 0}, {231, 4, 0}, {235, 2, 0},
        {237, 2, 0}, {239, 2, 0}}},
      {"HomePosition(2, 5, 6, 7, 8, 9, 5, 9, 11)",
       {{224, 1, 2}, {225, 2, 5}, {227, 2, 6}, {229, 2, 7}, {241, 4, 8}, {231, 4, 225},
        {235, 2, 5}, {237, 2, 9}, {239, 2, 11}}},
      {"CanChangeStaff(2)", {{223, 1, 2}}},
      {"GatherRC()", {{245, 1, 0}, {246, 4, 221}, {250, 4, 0}}},
      {"GatherRC(1, 5, -3)", {{245, 1, 1}, {246, 4, 5}, {250, 4, 0}}},
      {"Patrol(2, 7, 4)", {{258, 1, 2}, {265, 4, 7}, {259, 4, 100}}},
      {"Raid()", {{281, 1, 0}, {282, 4, 0x3FFFFFFF}, {286, 2, 1}, {288, 2, 0}, {294, 4, 1},
                  {290, 4, 0}, {298, 4, 0}}},
      {"Raid(1, 2, -1, -1, -1, -1, -1)",
       {{281, 1, 1}, {282, 4, 2}, {286, 2, 1}, {288, 2, 0}, {294, 4, 1}, {290, 4, 0}, {298, 4, 0}}},
      {"Raid(1, 2, 3, 4, 5, 6, 7)",
       {{286, 2, 3}, {288, 2, 4}, {294, 4, 5}, {290, 4, 150}, {298, 4, 175}}},
      {"Help(1, 2, -5, -5, -5, 4)", {{306, 1, 1}, {307, 4, 2}, {311, 2, 1}, {313, 2, 0}, {319, 4, 1},
                                     {315, 4, 100}}},
      {"GuardZones(2, 3, 4, 5, 6)", {{323, 1, 2}, {324, 4, 3}, {328, 2, 4}, {330, 2, 5}, {332, 4, 150}}},
      {"GuardZones(0, 1, -1, -1, -1)", {{328, 2, 1}, {330, 2, 0}, {332, 4, 0}}},
      {"RepairStaff(1, 150, 3, 4, 5)", {{342, 1, 1}, {343, 2, 99}, {345, 2, 3}, {347, 4, 4}, {351, 4, 5}}},
      {"RepairStaff()", {{343, 2, 50}, {347, 4, 1}, {351, 4, 0x3FFFFFFF}}},
      {"Offensive(1, 2, -3, -4, 5)", {{359, 1, 1}, {360, 4, 2}, {364, 2, 1}, {366, 2, 0}, {368, 4, 125}}},
      {"Build(2, 77)", {{372, 1, 2}, {575, 4, 77}}},
  };
  for (const Case& c : cases) {
    auto f = fleet(c.order);
    ASSERT_TRUE(f) << c.order;
    const unsigned char* h = f->head.data();
    for (const Field& fd : c.fields) {
      // The width picks the reader: 1 is an unsigned byte, 2 a signed 16-bit value, anything else
      // a 32-bit value.
      int32_t got = fd.width == 1 ? u8(h, fd.at) : fd.width == 2 ? i16(h, fd.at) : i32(h, fd.at);
      EXPECT_EQ(got, fd.value) << c.order << " at " << fd.at;
    }
  }
  // Values outside their range are refused.
  for (const char* bad : {"HomePosition(3)", "HomePosition(0,0,0,0,0,0,6)", "CanChangeStaff(3)",
                          "CanChangeStaff()", "Build(-1)", "Raid(1,2,3,4,5,6,7,8)",
                          "SetPatrolPoint(0,0,0,0,0,6)", "Patrol(\"x\")", "Help(1.5)"}) {
    ctest::Run r = compile(std::string("OpenFleet(\"F\", 2, 3)\n") + bad + "\nCloseFleet()");
    EXPECT_EQ(r.code(), -125) << bad;
  }
}

// Fleet orders that append entries fill the staff, patrol and zone arrays in call order.
TEST(Sections, FleetArrays) {
  auto f = fleet(
      "PutInStaff(7)\nPutInStaff(1, 2, 3, 99, 5, 6, 7, 8, \"AVeryLongStaffName\")\n"
      "SetPatrolPoint(-1, 2, 3, 4, 5, 5, 9, 8)\nSetZone(-1, 2, 3, 0, 0, 0)\nSetZone(1, 2, 3, 4, 5, 6)");
  ASSERT_TRUE(f);
  const AiDArr& staff = *f->slots[FltData::kStaff];
  ASSERT_EQ(staff.count(), 2u);
  // PutInStaff with one argument fills its other fields with defaults: 255, 255, 25, -1 and 0xFF.
  const unsigned char* s = staff.At(0);
  EXPECT_EQ(i32(s, 0), 7);
  EXPECT_EQ(i32(s, 4), 255);
  EXPECT_EQ(i32(s, 8), 255);
  EXPECT_EQ(i16(s, 12), 25);
  EXPECT_EQ(i16(s, 14), -1);
  EXPECT_EQ(u8(s, 20), 0xFF);
  s = staff.At(1);
  // The fourth argument, 99, is clamped to 50. The 18-character name is cut to 14 characters,
  // "AVeryLongStaff", stored from byte 21.
  EXPECT_EQ(i16(s, 12), 50);  // clamped
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 21)), "AVeryLongStaff");
  ASSERT_EQ(f->slots[FltData::kPatrol]->count(), 1u);
  const unsigned char* p = f->slots[FltData::kPatrol]->At(0);
  // The first argument, -1, is stored as 0; 125 at offset 6 is computed by the compiler, and the
  // fourth argument lands last, at offset 16.
  EXPECT_EQ(i16(p, 0), 0);
  EXPECT_EQ(i16(p, 2), 2);
  EXPECT_EQ(i32(p, 6), 125);
  EXPECT_EQ(i16(p, 10), 5);
  EXPECT_EQ(i16(p, 12), 9);
  EXPECT_EQ(i16(p, 14), 8);
  EXPECT_EQ(i32(p, 16), 4);
  const AiDArr& zones = *f->slots[FltData::kZones];
  ASSERT_EQ(zones.count(), 2u);
  // In SetZone(-1, 2, 3, 0, 0, 0) the -1 becomes 0 and the three zeros become the defaults 7, 7
  // and 5; explicit values are kept as given.
  const int16_t z0[] = {0, 2, 3, 7, 7, 5}, z1[] = {1, 2, 3, 4, 5, 6};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(i16(zones.At(0), 2 * k), z0[k]);
    EXPECT_EQ(i16(zones.At(1), 2 * k), z1[k]);
  }
}

TEST(Sections, StrategyTacticsAndOrders) {
  // OpenStrateg takes a name, a short name, a key and a side mask. MainEnemy puts its first
  // argument in the byte at 113 and its second in the int at 109. OffensiveStroke fills 163 to 168
  // and leaves 170 at 0.
  ctest::Run r = ok(
      "OpenStrateg(\"Attack\", \"Atk\", 2, 6)\n"
      "  MainEnemy(2, 9)\n  OffensiveStroke(1, 2, 3, 4)\n"
      "  OpenTactic(\"T1\", 2, 35)\n    OpenFleet(\"F1\", 1, 2) CloseFleet()\n"
      "    OpenFleet(\"F2\", 1, 2) CloseFleet()\n  CloseTactic()\n"
      "  OpenTactic(\"T2\", 3) CloseTactic()\n"
      "CloseStrateg()");
  ASSERT_EQ(r.kind(), AI_RESULT_STRATEGY);
  const PlrData& p = *r.result.strategy;
  const unsigned char* h = p.head.data();
  EXPECT_EQ(p.name(), "Attack");
  EXPECT_EQ(p.shortName(), "Atk");
  EXPECT_EQ(p.key(), 2);
  EXPECT_EQ(p.sideMask(), 6);
  EXPECT_EQ(u8(h, 113), 2);
  EXPECT_EQ(i32(h, 109), 9);
  EXPECT_EQ(u8(h, 163), 1);
  EXPECT_EQ(i16(h, 164), 2);
  EXPECT_EQ(i16(h, 166), 3);
  EXPECT_EQ(i16(h, 168), 4);
  EXPECT_EQ(i32(h, 170), 0);
  ASSERT_EQ(p.tactics->items.size(), 2u);
  // Tactics are kept in the order they were opened. T1's 35 is clamped to 20, and T2, given no
  // value, gets 10.
  const TactData& t1 = *p.tactics->items[0].tactic;
  EXPECT_EQ(t1.name(), "T1");
  EXPECT_EQ(i16(t1.head.data(), 92), 20);  // clamped
  EXPECT_EQ(i16(p.tactics->items[1].tactic->head.data(), 92), 10);
  ASSERT_EQ(t1.fleets->items.size(), 2u);
  EXPECT_EQ(t1.fleets->items[1].fleet->name(), "F2");
  // Defaults: no short name takes the name, the mask is -1.
  ctest::Run d = ok("OpenStrateg(\"Defend\", 1) CloseStrateg()");
  ASSERT_TRUE(d.result.strategy);
  EXPECT_EQ(d.result.strategy->shortName(), "Defend");
  EXPECT_EQ(d.result.strategy->sideMask(), -1);
  // A negative argument to OffensiveStroke and a key of 0 are both refused with -125 before the
  // missing close matters.
  EXPECT_EQ(compile("OpenStrateg(\"S\", 1) OffensiveStroke(1, -2, 3, 4)").code(), -125);
  EXPECT_EQ(compile("OpenStrateg(\"S\", 0)").code(), -125);
}

TEST(Sections, ArbiterAndEventListNames) {
  // The arbiter's second argument is its side mask, and 1 when it is absent; a nested OpenEvents
  // names the arbiter's event list.
  ctest::Run r = ok("OpenArbiter(\"Boss\", 5) OpenEvents(\"Rules\") CloseEvents() CloseArbiter()");
  ASSERT_EQ(r.kind(), AI_RESULT_ARBITER);
  EXPECT_EQ(r.result.arbiter->name(), "Boss");
  EXPECT_EQ(r.result.arbiter->sideMask(), 5);
  EXPECT_EQ(r.result.arbiter->events->name(), "Rules");
  ctest::Run b = ok("OpenArbiter(\"Boss\") CloseArbiter()");
  ASSERT_TRUE(b.result.arbiter);
  EXPECT_EQ(b.result.arbiter->sideMask(), 1);
  ctest::Run e = ok("OpenEvents(\"Solo\") CloseEvents()");
  ASSERT_TRUE(e.result.events);
  EXPECT_EQ(e.result.events->name(), "Solo");
}

TEST(Sections, StringVideoAndUpdateLists) {
  // One PutString may add several strings; the table keeps them in call order.
  ctest::Run s = ok("OpenStringTable() PutString(\"one\") PutString(\"two\", \"three\") CloseStringTable()");
  ASSERT_TRUE(s.result.strings);
  ASSERT_EQ(s.result.strings->count, 3u);
  EXPECT_STREQ(s.result.strings->items[2], "three");

  // The 300-character name is cut to 259 characters, so the flags at byte 260 stay intact. The
  // first entry, given only its name, gets 0 and 2 in the flag bytes and 800 by 600 as its size.
  std::string longName(300, 'v');
  ctest::Run v = ok("OpenVideoSection() PlayVideo(\"intro.avi\") PlayVideo(\"" + longName +
                    "\", 1, 0, 2, 3, 4, 640, 480, 9) CloseVideoSection()");
  ASSERT_TRUE(v.result.list);
  ASSERT_EQ(v.result.list->count(), 2u);
  const unsigned char* e = v.result.list->At(0);
  EXPECT_STREQ(reinterpret_cast<const char*>(e), "intro.avi");
  EXPECT_EQ(u8(e, 260), 0);
  EXPECT_EQ(u8(e, 261), 2);
  EXPECT_EQ(i32(e, 271), 800);
  EXPECT_EQ(i32(e, 275), 600);
  e = v.result.list->At(1);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(e)), 259u);
  EXPECT_EQ(u8(e, 260), 1);
  EXPECT_EQ(u8(e, 262), 2);
  EXPECT_EQ(i32(e, 263), 3);
  EXPECT_EQ(i32(e, 267), 4);
  EXPECT_EQ(i32(e, 271), 640);
  EXPECT_EQ(u8(e, 279), 9);
  // A PlayVideo with seven arguments is refused.
  EXPECT_EQ(compile("OpenVideoSection() PlayVideo(\"v\", 0, 0, 0, 0, 0, 0)").code(), -125);

  // SetUpdate stores the first file name at 0, its four integers from 260, the second file name
  // from 276, and leaves 0 at 536; 256 in the first integer's place is refused.
  ctest::Run u = ok("OpenUpdateSection() SetUpdate(\"a.dat\", \"b.dat\", 1, -2, 3, 4) CloseUpdateSection()");
  ASSERT_TRUE(u.result.list);
  e = u.result.list->At(0);
  EXPECT_STREQ(reinterpret_cast<const char*>(e), "a.dat");
  EXPECT_EQ(i32(e, 260), 1);
  EXPECT_EQ(i32(e, 264), -2);
  EXPECT_EQ(i32(e, 268), 3);
  EXPECT_EQ(i32(e, 272), 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(e + 276), "b.dat");
  EXPECT_EQ(i32(e, 536), 0);
  EXPECT_EQ(compile("OpenUpdateSection() SetUpdate(\"a\", \"b\", 256, 0, 0, 0)").code(), -125);
}

// ---- Event code ----

struct Code {
  std::vector<ErcItem> items;
  std::vector<uint16_t> steps;
  int16_t condition = 0;
  int32_t value = 0, token = 0;
  std::vector<std::string> strings;
};

// Wraps the body in an event list with one event; any other count of events is reported as a
// failure. In IfElse, the if's arguments begin at item 2, so the first step is 2.
Code eventCode(const std::string& body, const std::string& head = "Event(1)") {
  ctest::Run r = ok("OpenEvents() " + head + " {\n" + body + "\n} CloseEvents()");
  Code c;
  if (!r.result.events) return c;
  const EventData& l = *r.result.events;
  c.items = ctest::itemsOf(l.exprs);
  if (l.events->items.size() != 1u) {
    ADD_FAILURE() << "events: " << l.events->items.size();
    return c;
  }
  const EventItem& ev = l.events->items[0];
  for (uint32_t k = 0; k < ev.stepCount(); ++k) c.steps.push_back(ev.step(k));
  c.condition = ev.condition();
  c.value = ev.value();
  c.token = ev.token();
  for (uint32_t k = 0; k < l.strings->count(); ++k) c.strings.push_back(l.strings->At(k));
  return c;
}

TEST(EventCode, IfElse) {
  // _RT1 reads through GetVar with the two integers 9 and 1. The if's block ends with an if-close
  // token, the else's with an else-close token, and an ActNone is always appended after the body.
  // Event(1) gives condition 0 and value -1.
  Code c = eventCode("if (_RT1 > 3) { ActNone(); } else { ActNone(); }");
  const std::vector<ErcItem> want = {
      EI(1), ST(AI_Event, 1),                                                   // head
      aitest::I(9), aitest::I(1), aitest::OP(AI_GetVar, 2), aitest::I(3),
      aitest::OP(AI_GT, 2), END(), EI(3), ST(AI_if, 2),                         // if: 2
      ST(AI_ActNone, 0),                                                        // 10
      ST(AI__IF_CLOSE_, 0),                                                     // 11
      EI(6), ST(AI_else, 1),                                                    // 12
      ST(AI_ActNone, 0),                                                        // 14
      ST(AI__ELSE_CLOSE_, 0),                                                   // 15
      ST(AI_ActNone, 0),                                                        // 16: end
  };
  EXPECT_EQ(c.items, want);
  EXPECT_EQ(c.steps, (std::vector<uint16_t>{2, 10, 11, 12, 14, 15, 16}));
  EXPECT_EQ(c.condition, 0);
  EXPECT_EQ(c.value, -1);
  EXPECT_EQ(c.token, AI_Event);
}

TEST(EventCode, WhileLoop) {
  // The empty while body ends with a goto step at 5, then the closing ActNone at 7.
  Code c = eventCode("while (1) { }");
  const std::vector<ErcItem> want = {EI(1), ST(AI_Event, 1), EI(1), EI(2), ST(AI_while, 2),
                                     EI(0), ST(AI_goto, 1), ST(AI_ActNone, 0)};
  EXPECT_EQ(c.items, want);
  EXPECT_EQ(c.steps, (std::vector<uint16_t>{2, 5, 7}));
}

TEST(EventCode, HeadWithAnExpressionConditionAndValue) {
  // An expression condition fills the head items 0 to 4 itself, with no EI(1) and event pair, so
  // the only step left is the closing ActNone at 5; the second argument, 7, becomes the value.
  Code c = eventCode("", "EventPlObjKilled(GetTime() > 5, 7)");
  const std::vector<ErcItem> want = {aitest::OP(AI_GetTime, 0), aitest::I(5), aitest::OP(AI_GT, 2),
                                     END(), ST(AI_EventPlObjKilled, 1), ST(AI_ActNone, 0)};
  EXPECT_EQ(c.items, want);
  EXPECT_EQ(c.value, 7);
  EXPECT_EQ(c.token, AI_EventPlObjKilled);
  EXPECT_EQ(c.steps, (std::vector<uint16_t>{5}));
}

TEST(EventCode, RunTimeAssignments) {
  // Both _PS1 and _PS0 are given "hello", and both assignments point to ES(0), so a repeated
  // string is stored once. An expression on the right side is written out inline and ends with END
  // before the assignment's own operands.
  Code c = eventCode("_PS1 := \"hello\"; _PI1 += 4; _GL2 := _RT3 * 2; _PS0 := \"hello\";");
  const std::vector<ErcItem> want = {
      EI(1), ST(AI_Event, 1),
      EI(1), ES(0), EI(3), ST(AI_RT_ASSIGN, 3),                                       // 2
      EI(1), EI(4), EI(2), ST(AI_PLUS_SET, 3),                                        // 6
      EI(2), aitest::I(9), aitest::I(3), aitest::OP(AI_GetVar, 2), aitest::I(2),
      aitest::OP(AI_MUL, 2), END(), EI(1), ST(AI_RT_ASSIGN, 3),                       // 10
      EI(0), ES(0), EI(3), ST(AI_RT_ASSIGN, 3),                                       // 19
      ST(AI_ActNone, 0)};
  EXPECT_EQ(c.items, want);
  EXPECT_EQ(c.steps, (std::vector<uint16_t>{2, 6, 10, 19, 23}));
  EXPECT_EQ(c.strings, (std::vector<std::string>{"hello"}));
}

TEST(EventCode, ActionsWithConstantsAndExpressions) {
  // Constant arguments become single EI or EF items, while _PI0 and GetPlName(1) are written out
  // as expressions ending in END. "msg" + "!" is joined while compiling into the one string
  // "msg!", and strings are numbered in the order they are first used.
  Code c = eventCode(
      "ActSetVar(1, 2, 3, _PI0, 2.5);\nActStringMess(1, 2, \"msg\" + \"!\");\n"
      "ActSetArtText(\"a\", GetPlName(1));");
  const std::vector<ErcItem> want = {
      EI(1), ST(AI_Event, 1),
      EI(1), EI(2), EI(3), aitest::I(0), aitest::OP(AI_GetParInt, 1), END(), ctest::EF(2.5f),
      ST(AI_ActSetVar, 5),                                                             // 2
      EI(1), EI(2), ES(0), ST(AI_ActStringMess, 3),                                    // 10
      ES(1), aitest::I(1), aitest::OP(AI_GetPlName, 1), END(), ST(AI_ActSetArtText, 2),  // 14
      ST(AI_ActNone, 0)};
  EXPECT_EQ(c.items, want);
  EXPECT_EQ(c.steps, (std::vector<uint16_t>{2, 10, 14, 19}));
  EXPECT_EQ(c.strings, (std::vector<std::string>{"msg!", "a"}));
  // Leading arguments missing or of the wrong kind.
  for (const char* bad : {"ActSetVar(1, 2, 3);", "ActStringMess(1, \"x\", 2);", "ActSetName(1, 2, 3, 4);",
                          "ActOnEvent(1, 2.5, 3);"})
    EXPECT_EQ(compile(std::string("OpenEvents() Event(1) {") + bad + "} CloseEvents()").code(), -125) << bad;
}

TEST(EventCode, StringsInExpressionsMoveIntoTheListsTable) {
  // The string "Ann" in the condition becomes S(0), an index into the list's strings, and the
  // action's "Ann" reuses the same entry.
  Code c = eventCode("if (GetPlName(1) == \"Ann\") { ActSetName(\"Ann\", 1, 2, 3); }");
  ASSERT_GE(c.items.size(), 6u);
  EXPECT_EQ(c.items[2], aitest::I(1));
  EXPECT_EQ(c.items[4], aitest::S(0));  // "Ann", now index 0 of the list's strings
  EXPECT_EQ(c.strings, (std::vector<std::string>{"Ann"}));
}

TEST(EventCode, EveryActionHasArgumentRules) {
  // AiTokenText needs the loaded strings to give each action's name; tokens with an empty name are
  // skipped.
  aitest::loadStrings();
  // An action given the longest rule's worth of integers compiles unless its rule wants a
  // string, and then with strings in those places.
  for (int t = AI_ActNone; t <= AI_ActDebTechFast; ++t) {
    const char* name = AiTokenText(t);
    if (*name == '\0') continue;
    std::string ints = "1, 1, 1, 1, 1, 1, 1, 1, 1";
    ctest::Run r = compile(std::string("OpenEvents() Event(1) {") + name + "(" + ints + "); } CloseEvents()");
    // Nine integers compile for any action whose rule takes only integers. Any other result must
    // be -125, and then five GetTime() calls must compile in the places that take a string.
    if (r.code() == 0) continue;
    EXPECT_EQ(r.code(), -125) << name;
    // The string-taking actions: strings everywhere compile where integers are expressions.
    std::string mixed = "GetTime(), GetTime(), GetTime(), GetTime(), GetTime()";
    ctest::Run m = compile(std::string("OpenEvents() Event(1) {") + name + "(" + mixed + "); } CloseEvents()");
    EXPECT_EQ(m.code(), 0) << name;
  }
}

}  // namespace
