// The AI objects: creating, setting, packing to their stored layouts, unpacking, clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "ai/ai_obj.h"
#include "tests/ai/obj/objtest.h"

namespace {

using namespace objtest;

// A packed array head {flags, cursor, element size, count, capacity, step, 0}.
void expectArrHead(const AiBlock& b, size_t at, uint32_t elemSize, uint32_t count,
                   uint32_t capacity, uint32_t step) {
  // Only words 2 to 6 of the 28-byte head are compared. The flags and cursor words are left
  // unchecked.
  SCOPED_TRACE(at);
  EXPECT_EQ(u32(b, at + 8), elemSize);
  EXPECT_EQ(u32(b, at + 12), count);
  EXPECT_EQ(u32(b, at + 16), capacity);
  EXPECT_EQ(u32(b, at + 20), step);
  EXPECT_EQ(u32(b, at + 24), 0u);
}

// A slot is 12 bytes: a reference word, then a signed offset and a signed length.
void expectSlot(const AiBlock& b, size_t at, uint32_t ref, int32_t offset, int32_t length) {
  SCOPED_TRACE(at);
  EXPECT_EQ(u32(b, at), ref);
  EXPECT_EQ(i32(b, at + 4), offset);
  EXPECT_EQ(i32(b, at + 8), length);
}

// width is 1, 2 or 4 bytes. The value is signed so that 16- and 32-bit negatives compare directly.
struct Field {
  size_t at;
  int width;
  int64_t value;
};

int64_t fieldAt(const unsigned char* p, const Field& f) {
  // A 1-byte field reads unsigned, 0 to 255, which is why 300 comes back as 44. Widths 2 and 4
  // read as signed.
  if (f.width == 1) return p[f.at];
  if (f.width == 2) return kv::getI16(p + f.at);
  return kv::getI32(p + f.at);
}

void expectFields(const unsigned char* p, std::initializer_list<Field> fields) {
  // Each mismatch reports its offset so several bad fields show at once.
  for (const Field& f : fields) EXPECT_EQ(fieldAt(p, f), f.value) << "at " << f.at;
}

// --- fleets ----------------------------------------------------------------------------------

TEST(FltData, EmptyFleetPacksToItsHeadAndThreeEmptyArrays) {
  auto f = FltDataCreate("Scouts", 3, -4, 500, 300);  // c is an 8-bit field: 300 keeps 44
  ASSERT_TRUE(f);
  // In memory, the total size at 20 equals the head size 608 and byte 24 reads 2. The word at 575
  // starts at 0x3FFFFFFF and is the one the Build order overwrites.
  expectFields(f->head.data(), {{0, 4, 900},
                                {20, 4, 608},
                                {24, 1, 2},
                                {25, 2, 3},
                                {91, 2, -4},
                                {95, 2, 500},
                                {97, 1, 44},
                                {575, 4, 0x3FFFFFFF}});
  EXPECT_EQ(f->name(), "Scouts");

  AiBlock b = FltDataPack(*f);
  // An empty fleet packs to its head plus three empty 28-byte array heads: 608 + 84 = 692. That
  // total also goes into the word at 20, and byte 24 becomes 0.
  ASSERT_EQ(b.size(), 608u + 3 * 28);
  expectFields(b.data(), {{20, 4, 692}, {24, 1, 0}, {575, 4, 0x3FFFFFFF}});
  // Slots are 12 bytes from 491. Slot 1 and the last three stay empty, and staff, patrol and zones
  // get offsets 0, 28 and 56, each 28 long.
  expectSlot(b, 491, 1, 0, 28);
  expectSlot(b, 503, 0, 0, 0);
  expectSlot(b, 515, 1, 28, 28);
  expectSlot(b, 527, 1, 56, 28);
  for (size_t at : {539, 551, 563}) expectSlot(b, at, 0, 0, 0);
  // Element sizes are 44 for staff, 20 for patrol points and 12 for zones, with capacity and step
  // 10.
  expectArrHead(b, 607, 44, 0, 10, 10);
  expectArrHead(b, 607 + 28, 20, 0, 10, 10);
  expectArrHead(b, 607 + 56, 12, 0, 10, 10);
  // Offsets count from 607, the head's last byte, so the array heads fill 607 to 690 and one zero
  // byte at 691 ends the 692-byte block.
  EXPECT_EQ(b.back(), 0);

  auto back = FltDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back);
  // Unpacking restores the in-memory values (608 at 20, 2 at 24), so the head equals the original
  // and repacks to the same bytes.
  expectFields(back->head.data(), {{20, 4, 608}, {24, 1, 2}});
  EXPECT_EQ(back->head, f->head);
  EXPECT_EQ(FltDataPack(*back), b);

  FltDataClear(*back);
  // Clearing drops every slot, so the fleet packs to its bare 608-byte head. Free then nulls the
  // caller's pointer.
  for (const auto& s : back->slots) EXPECT_FALSE(s);
  EXPECT_EQ(FltDataPack(*back).size(), 608u);
  FltDataFree(back);
  EXPECT_FALSE(back);
}

TEST(FltData, OrdersAndArrayEntriesLandAtTheirOffsets) {
  auto f = FltDataCreate("F", 1, 0, 0, 0);
  // Each order writes only its own fields of the head, so the table can check them all after every
  // order has run.
  auto order = [&](FltOrder o, std::vector<int32_t> args) { f->SetOrder(o, args); };
  const struct {
    FltOrder order;
    std::vector<int32_t> args;
    std::vector<Field> fields;  // the x25 fields hold 25 times their argument
  } orders[] = {
      {FltOrder::CanChangeStaff, {2}, {{223, 1, 2}}},
      {FltOrder::HomePosition,
       {1, -2, 3, 4, 5, 6, 7, 8, 9},
       {{224, 1, 1},
        {225, 2, -2},
        {227, 2, 3},
        {229, 2, 4},
        {231, 4, 150},
        {235, 2, 7},
        {237, 2, 8},
        {239, 2, 9},
        {241, 4, 5}}},
      {FltOrder::GatherRC, {2, 221, 3}, {{245, 1, 2}, {246, 4, 221}, {250, 4, 75}}},
      {FltOrder::Patrol, {1, 11, 12}, {{258, 1, 1}, {259, 4, 300}, {265, 4, 11}}},
      {FltOrder::Raid,
       {2, 21, 22, 23, 24, 25, 26},
       {{281, 1, 2},
        {282, 4, 21},
        {286, 2, 22},
        {288, 2, 23},
        {290, 4, 625},
        {294, 4, 24},
        {298, 4, 650}}},
      {FltOrder::Help,
       {1, 31, 32, 33, 34, 35},
       {{306, 1, 1}, {307, 4, 31}, {311, 2, 32}, {313, 2, 33}, {315, 4, 875}, {319, 4, 34}}},
      {FltOrder::GuardZones,
       {2, 41, 42, 43, 44},
       {{323, 1, 2}, {324, 4, 41}, {328, 2, 42}, {330, 2, 43}, {332, 4, 1100}}},
      {FltOrder::RepairStaff,
       {1, 51, 52, 53, 54},
       {{342, 1, 1}, {343, 2, 51}, {345, 2, 52}, {347, 4, 53}, {351, 4, 54}}},
      {FltOrder::Offensive,
       {2, 61, 62, 63, 64},
       {{359, 1, 2}, {360, 4, 61}, {364, 2, 62}, {366, 2, 63}, {368, 4, 1600}}},
      {FltOrder::Build, {1, 71}, {{372, 1, 1}, {575, 4, 71}}},
  };
  // All orders run before any check, which also proves that no later order overwrites an earlier
  // one's fields.
  for (const auto& o : orders) order(o.order, o.args);
  // Arguments do not land in order. HomePosition {1,-2,3,4,5,6,7,8,9} puts 6*25=150 at 231 and its
  // fifth argument, 5, last at 241. Patrol {1,11,12} puts 12*25=300 at 259 and 11 at 265.
  const unsigned char* h = f->head.data();
  // Every field holds its value after all orders, and nothing else in the order range is written.
  std::vector<bool> named(FltData::kHead);
  // named marks every byte an expected field covers, and any other byte from 223 to 372 must still
  // be zero.
  for (const auto& o : orders)
    for (const Field& fl : o.fields) {
      EXPECT_EQ(fieldAt(h, fl), fl.value) << "at " << fl.at;
      for (int k = 0; k < fl.width; ++k) named[fl.at + k] = true;
    }
  for (size_t at = 223; at <= 372; ++at) {
    if (!named[at]) {
      EXPECT_EQ(h[at], 0) << "at " << at;
    }
  }

  // Values wrap to their field widths; the x25 product wraps at 32 bits.
  order(FltOrder::GatherRC, {0x1FF, 0, 0x7FFFFFFF});
  // 0x1FF in a byte keeps 0xFF. 0x7FFFFFFF*25 is taken in unsigned 32-bit arithmetic and read back
  // signed.
  expectFields(h, {{245, 1, 0xFF}, {250, 4, static_cast<int32_t>(0x7FFFFFFFu * 25u)}});
  // Too few arguments change nothing.
  EXPECT_EQ(codeOf([&] { order(FltOrder::HomePosition, {1, 2}); }), ERR_PARAM);
  // The refused HomePosition call left the first order's byte at 224 as it was.
  EXPECT_EQ(h[224], 1);

  const int32_t staff[] = {-1, 2, 3, 4, 5, 6, -7, 8};
  // The staff name is cut to 14 bytes and zero-filled up to 23 bytes at offset 21, which makes the
  // 44-byte element.
  EXPECT_EQ(f->PutInStaff(staff, "ABCDEFGHIJKLMNOPQRS"), 0u);
  const int32_t point[] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The fifth point value, 5, is stored times 25 (125 at 6), and the fourth, 4, goes last at 16.
  f->SetPatrolPoint(point);
  const int32_t zone[] = {1, 2, 3, 4, 5, 6};
  f->SetZone(zone);
  // At(0) gives the raw element bytes, so the checks below read the packed element layout
  // directly.
  const unsigned char* s = f->slots[FltData::kStaff]->At(0);
  expectFields(s, {{0, 4, -1},
                   {4, 4, 2},
                   {8, 4, 3},
                   {12, 2, 4},
                   {14, 2, 5},
                   {16, 2, 6},
                   {18, 2, -7},
                   {20, 1, 8}});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 21), 23),
            std::string("ABCDEFGHIJKLMN") + std::string(9, '\0'));
  expectFields(f->slots[FltData::kPatrol]->At(0), {{0, 2, 1},
                                                   {2, 2, 2},
                                                   {4, 2, 3},
                                                   {6, 4, 125},
                                                   {10, 2, 6},
                                                   {12, 2, 7},
                                                   {14, 2, 8},
                                                   {16, 4, 4}});
  expectFields(f->slots[FltData::kZones]->At(0),
               {{0, 2, 1}, {2, 2, 2}, {4, 2, 3}, {6, 2, 4}, {8, 2, 5}, {10, 2, 6}});

  // One staff entry, one point, one zone: 608 + (28 + 44) + (28 + 20) + (28 + 12).
  AiBlock b = FltDataPack(*f);
  // Each one-element array keeps its head and capacity 10 but packs just its count: 608 + (28+44)
  // + (28+20) + (28+12).
  EXPECT_EQ(b.size(), 608u + 72 + 48 + 40);
  // Offsets follow the packed sizes: 0, then 72, then 72+48 = 120.
  expectSlot(b, 491, 1, 0, 72);
  expectSlot(b, 515, 1, 72, 48);
  expectSlot(b, 527, 1, 120, 40);
  // The staff element lies right after its array head, at 607 + 28.
  EXPECT_EQ(std::memcmp(b.data() + 607 + 28, s, 44), 0);
}

TEST(FltData, ArraysGrowByTheirStepAndMissingOnesAreMadeOnUnpack) {
  auto f = FltDataCreate("F", 1, 0, 0, 0);
  const int32_t zone[] = {1, 2, 3, 4, 5, 6};
  // The eleventh zone passes capacity 10, so the array grows by its step to 20.
  for (int i = 0; i < 11; ++i) f->SetZone(zone);
  EXPECT_EQ(f->slots[FltData::kZones]->head.capacity, 20u);
  AiBlock b = FltDataPack(*f);
  // The packed head keeps count 11, capacity 20 and step 10, and the packed data holds only the 11
  // elements.
  expectArrHead(b, 607 + 56, 12, 11, 20, 10);

  // A packed fleet without its patrol points (reference 0) gets an empty array.
  AiBlock e = FltDataPack(*FltDataCreate("G", 1, 0, 0, 0));
  // The word at 515 is the patrol slot's reference, and 0 marks it absent.
  put32(e, 515, 0);
  auto g = FltDataUnpack(e.data(), e.size());
  ASSERT_TRUE(g && g->slots[FltData::kPatrol]);
  EXPECT_EQ(g->slots[FltData::kPatrol]->count(), 0u);
  // The array made on unpack gets the default capacity 10.
  EXPECT_EQ(g->slots[FltData::kPatrol]->head.capacity, 10u);
}

TEST(FltData, StoredCapacityIsCarriedThroughWithoutBeingAllocated) {
  AiBlock b = FltDataPack(*FltDataCreate("F", 1, 0, 0, 0));
  // The array head's capacity word is at +16 and its step at +20.
  put32(b, 607 + 16, 0x7FFFFFFF);  // the staff array claims two billion places
  put32(b, 607 + 20, 0);
  auto f = FltDataUnpack(b.data(), b.size());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->slots[FltData::kStaff]->head.capacity, 0x7FFFFFFFu);
  // The huge capacity and zero step come back unchanged, and the block repacks byte for byte.
  EXPECT_EQ(FltDataPack(*f), b);
  // An array in a slot the compiler never fills is carried through as it was stored.
  AiBlock other(b.begin(), b.end());
  // A 28-byte array head with element size 3 at +8, count 1 at +12 and capacity 2 at +16, then 3
  // data bytes: 31 bytes in all.
  const unsigned char extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1,   0,   0,  0,
                                 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'};
  // Placed before the final byte, after the three arrays.
  other.insert(other.end() - 1, std::begin(extra), std::end(extra));
  put32(other, 20, static_cast<uint32_t>(other.size()));
  // Slot 1's reference gets a nonzero word, its offset 692-608 = 84 puts its data at 607+84 = 691
  // where the insert landed, and its length is the 31 bytes.
  put32(other, 503, 0x55);
  put32(other, 507, static_cast<uint32_t>(b.size() - 608));
  put32(other, 511, sizeof extra);
  auto g = FltDataUnpack(other.data(), other.size());
  ASSERT_TRUE(g && g->slots[1]);
  EXPECT_EQ(g->slots[1]->elemSize(), 3u);
  EXPECT_EQ(g->slots[1]->head.capacity, 2u);
  AiBlock again = FltDataPack(*g);
  ASSERT_EQ(again.size(), other.size());
  // On repacking, slot 1 takes offset 28, right after staff and before patrol and zones, and its
  // reference is written as 1.
  expectSlot(again, 503, 1, 28, sizeof extra);
  EXPECT_TRUE(std::equal(std::begin(extra), std::end(extra), again.begin() + 607 + 28));
}

// --- tactics ---------------------------------------------------------------------------------

TEST(TactData, FleetsFollowTheArraysEachAsAWholePackedFleet) {
  auto t = TactDataCreate("Pincer", 2, 17);
  // A tactic head is 268 bytes. The word at 20 holds that size in memory and the packed total once
  // packed, and 92 holds the last argument, 17.
  expectFields(t->head.data(), {{0, 4, 910}, {20, 4, 268}, {24, 1, 2}, {25, 2, 2}, {92, 2, 17}});
  AiBlock empty = TactDataPack(*t);
  ASSERT_EQ(empty.size(), 268u + 28);
  // A single slot at 133 holds the fleet-entry array, with 8-byte entries.
  expectSlot(empty, 133, 1, 0, 28);
  expectArrHead(empty, 267, 8, 0, 10, 10);
  // The fleet count at 261 is 0, and the fleets offset at 263 already points past the 28-byte
  // array head.
  expectFields(empty.data(), {{20, 4, 296}, {24, 1, 0}, {261, 2, 0}, {263, 4, 28}});

  AiBlock a = FltDataPack(*makeFleet("A", 1));
  AiBlock c = FltDataPack(*FltDataCreate("B", 2, 0, 0, 0));
  t->AddFleet(makeFleet("A", 1));
  t->AddFleet(FltDataCreate("B", 2, 0, 0, 0));
  AiBlock b = TactDataPack(*t);
  // 268 + 28 + 2 entries x 8 + both fleet blocks.
  ASSERT_EQ(b.size(), 268u + 28 + 16 + a.size() + c.size());
  // 44 = the 28-byte head + the two 8-byte entries, so the fleets follow the entry array.
  expectFields(b.data(), {{20, 4, static_cast<int32_t>(b.size())}, {261, 2, 2}, {263, 4, 44}});
  // Fleet entries: {0, 1 for a present fleet}.
  expectFields(b.data(), {{267 + 28, 4, 0}, {267 + 32, 4, 1}, {267 + 36, 4, 0}, {267 + 40, 4, 1}});
  EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin() + 267 + 44));
  EXPECT_TRUE(std::equal(c.begin(), c.end(), b.begin() + 267 + 44 + a.size()));

  auto back = TactDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->fleets->items.size(), 2u);
  EXPECT_EQ(back->fleets->items[0].fleet->name(), "A");
  EXPECT_EQ(back->fleets->items[1].fleet->id(), 2);
  EXPECT_EQ(back->fleets->items[0].fleet->slots[FltData::kPatrol]->count(), 2u);
  // In memory the count at 261 and offset at 263 are 0 again. Packing recomputes them.
  expectFields(back->head.data(), {{20, 4, 268}, {24, 1, 2}, {261, 2, 0}, {263, 4, 0}});
  EXPECT_EQ(TactDataPack(*back), b);

  TactDataClear(*back);
  // Clearing frees the fleets and the entry array, leaving the 268-byte head.
  EXPECT_FALSE(back->fleets);
  EXPECT_EQ(TactDataPack(*back).size(), 268u);
  TactDataFree(back);
  EXPECT_FALSE(back);
}

TEST(TactData, EntriesOfATacticWithoutPackedFleetsAreEmptied) {
  // A stored tactic whose fleet count is 0 still lists an entry with a stale reference word: the
  // word is never followed, and packing writes the entry back without a fleet.
  auto t = TactDataCreate("T", 1, 0);
  // One fleet gives one 8-byte entry to stale.
  t->AddFleet(FltDataCreate("F", 1, 0, 0, 0));
  AiBlock b = TactDataPack(*t);
  put16(b, 261, 0);
  put32(b, 267 + 28, 0x77);        // word 0 stays as stored
  put32(b, 267 + 32, 0xDEADBEEF);  // a pointer the writer once had
  auto back = TactDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->fleets->items.size(), 1u);
  EXPECT_FALSE(back->fleets->items[0].fleet);
  AiBlock again = TactDataPack(*back);
  // The entry stays, but no fleet bytes follow it: 268 + 28 + 8.
  ASSERT_EQ(again.size(), 268u + 28 + 8);
  // Word 0 is written back as stored, and word 1 is written as 0.
  expectFields(again.data(), {{261, 2, 0}, {267 + 28, 4, 0x77}, {267 + 32, 4, 0}});
  TactDataClear(*back);
}

// --- event lists -----------------------------------------------------------------------------

TEST(EventData, EmptyListPacksEventsStringsAndTenExpressionItems) {
  auto e = EventDataCreate("Events of the north");
  // An event-list head is 1183 bytes. Its total size is at 1 and byte 5 reads 2 in memory.
  expectFields(e->head.data(), {{0, 1, 0}, {1, 4, 1183}, {5, 1, 2}});
  EXPECT_EQ(e->name(), "Events of the north");
  // A new list starts with room for 10 expression items.
  EXPECT_EQ(e->exprs.Capacity(), 10);
  AiBlock b = EventDataPack(*e);
  // 28 for the events array head, 24 for the strings head, and 10 items of 5 bytes.
  ASSERT_EQ(b.size(), 1183u + 28 + 24 + 50);
  // Packed, the word at 1 holds the total 1285 and byte 5 is 0. The items' capacity and count are
  // at 1134 and 1138, and their offset 52 at 1146 counts from 1182, past both heads.
  expectFields(b.data(),
               {{1, 4, 1285}, {5, 1, 0}, {1134, 4, 10}, {1138, 4, 0}, {1142, 4, 0}, {1146, 4, 52}});
  // The events slot at 1122 takes the first data, and the strings slot at 1110 follows it.
  expectSlot(b, 1122, 1, 0, 28);
  expectSlot(b, 1110, 1, 28, 24);
  // Events are 27-byte elements, with capacity and step 5.
  expectArrHead(b, 1182, 27, 0, 5, 5);
  // The strings head is 24 bytes, not 28: its count is at +8 and its capacity at +12.
  EXPECT_EQ(u32(b, 1182 + 28 + 8), 0u);   // string count
  EXPECT_EQ(u32(b, 1182 + 28 + 12), 5u);  // capacity
  auto back = EventDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(EventDataPack(*back), b);

  // OpenEvents renames a list: the field is cleared before the new name goes in.
  e->setName(std::string(80, 'x').c_str());
  // The name field is 64 bytes at offset 6, so at most 63 characters are kept before the
  // terminator.
  EXPECT_EQ(e->name(), std::string(63, 'x'));
  e->setName("ab");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e->head.data() + 6), 64),
            std::string("ab") + std::string(62, '\0'));
}

TEST(EventData, EventsStatementsStringsAndItemsAreLaidOutInOrder) {
  auto e = EventDataCreate("E");
  fillEvents(*e);
  // 16 items: the capacity grew once by 10; the 4 places past the count are zero.
  EXPECT_EQ(e->exprs.Count(), 16);
  EXPECT_EQ(e->exprs.Capacity(), 20);
  // An equal string adds no entry and returns the index of the one already stored.
  EXPECT_EQ(e->AddString("first text"), 0u);  // an equal string is shared

  AiBlock b = EventDataPack(*e);
  // Statement lists 2 x (28 + 3 x 2), events 28 + 2 x 27, strings 24 + 1 + 11 + 1, items 20 x 5.
  ASSERT_EQ(b.size(), 1183u + 68 + 82 + 37 + 100);
  // Data offsets in an event list count from 1182, the head's last byte.
  const size_t ds = 1182;
  expectSlot(b, 1122, 1, 68, 82);
  expectSlot(b, 1110, 1, 150, 37);
  expectFields(b.data(), {{1134, 4, 20}, {1138, 4, 16}, {1142, 4, 0}, {1146, 4, 187}});
  for (int ev = 0; ev < 2; ++ev) {
    // Events follow the two 34-byte statement lists (68) and their own 28-byte head, 27 bytes
    // each.
    size_t item = ds + 68 + 28 + ev * 27;
    expectFields(
        b.data(),
        {{item, 1, 0}, {item + 1, 4, -1 - ev}, {item + 5, 4, 1110 + ev}, {item + 9, 2, ev * 8}});
    // Each event's statement slot sits 15 bytes in, pointing at its own 34-byte list.
    expectSlot(b, item + 15, 1, ev * 34, 34);
    // Each list has 3 two-byte steps in room for 5. Step 0 holds ev*8+2 and step 2 holds ev*8+6,
    // which is 14 for the second event.
    expectArrHead(b, ds + ev * 34, 2, 3, 5, 5);
    expectFields(b.data(),
                 {{ds + ev * 34 + 28, 2, ev * 8 + 2}, {ds + ev * 34 + 32, 2, ev * 8 + 6}});
  }
  // Items 0 and 1 present (top bits), item 2 absent.
  EXPECT_EQ(b[ds + 150 + 24], 0xC0);
  // Strings pack as 24 head + 1 bitmap byte + "first text" with its zero + an empty string's
  // single zero = 37. Absent item 2 adds no bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + ds + 150 + 25), 12),
            std::string("first text\0\0", 12));
  const unsigned char* items = b.data() + ds + 187;
  // Items are 5 bytes each, 16 used of 20. Bytes 80 to 99 are the four unused places, packed as
  // zeros.
  EXPECT_EQ(items[0], ERC_EV_INT);
  EXPECT_EQ(items[5], ERC_EV_STMT);
  EXPECT_EQ(std::vector<unsigned char>(items + 80, items + 100), std::vector<unsigned char>(20, 0));

  auto back = EventDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->events->items.size(), 2u);
  EXPECT_EQ(back->events->items[1].token(), 1111);
  EXPECT_EQ(back->events->items[1].step(2), 14);
  ASSERT_EQ(back->strings->count(), 3u);
  // The absent string comes back as null, and the present empty one as "".
  EXPECT_EQ(back->strings->At(2), nullptr);
  EXPECT_STREQ(back->strings->At(1), "");
  EXPECT_EQ(back->exprs.Get(15)->hi16(), 1);
  EXPECT_EQ(EventDataPack(*back), b);
  // Places past the count hold nothing: what a record has there is not kept.
  AiBlock dirty = b;
  // A byte in an unused item place is not kept, so the repack still equals the clean block.
  dirty[ds + 187 + 90] = 0x55;
  EXPECT_EQ(EventDataPack(*EventDataUnpack(dirty.data(), dirty.size())), b);

  EventDataClear(*back);
  // Clearing frees events and strings and drops the items to capacity 0, leaving the 1183-byte
  // head.
  EXPECT_FALSE(back->events);
  EXPECT_FALSE(back->strings);
  EXPECT_EQ(back->exprs.Capacity(), 0);
  EXPECT_EQ(EventDataPack(*back).size(), 1183u);
  EventDataFree(back);
  EXPECT_FALSE(back);
}

// A new event has condition -1 and a 5-place statement list.
TEST(EventData, EventsStartWithoutAConditionAndGrowTheirStatementLists) {
  auto item = EventItemCreate();
  EXPECT_EQ(item->condition(), -1);
  ASSERT_TRUE(item->steps);
  EXPECT_EQ(item->steps->head.capacity, 5u);
  // AddStep returns the new step's index. The sixth step grows capacity by 5 to 10.
  for (uint16_t s = 0; s < 6; ++s) EXPECT_EQ(item->AddStep(s), s);
  EXPECT_EQ(item->steps->head.capacity, 10u);
  // Index 6 is one past the six steps stored.
  EXPECT_EQ(codeOf([&] { item->step(6); }), ERR_PARAM);
  EventItemFree(item);
  EXPECT_FALSE(item);

  // Adding a null event is refused with ERR_PARAM.
  auto e = EventDataCreate("E");
  EXPECT_EQ(codeOf([&] { e->AddEvent(nullptr); }), ERR_PARAM);
}

// --- strategies and arbiters -----------------------------------------------------------------

TEST(PlrData, EmptyStrategyPacksItsEventListThenItsTacticList) {
  // The 70-character name is kept as 63, and no short name is given.
  auto p = PlrDataCreate(std::string(70, 'n').c_str(), 3, nullptr, 0x30);
  ASSERT_TRUE(p && p->events);
  // A strategy head is 299 bytes. 109 starts at 255, and 266 holds the last argument.
  expectFields(p->head.data(),
               {{0, 4, 910}, {20, 4, 299}, {24, 1, 2}, {25, 2, 3}, {109, 4, 255}, {266, 4, 0x30}});
  EXPECT_EQ(p->name(), std::string(63, 'n'));
  EXPECT_EQ(p->shortName(), std::string(11, 'n'));  // no short name: the name's first 11 bytes
  EXPECT_EQ(p->events->name(), std::string(63, 'n'));
  // An empty short name also falls back to the name.
  EXPECT_EQ(PlrDataCreate("Name", 1, "", 1)->shortName(), "Name");
  EXPECT_EQ(PlrDataCreate("Name", 1, "Sh", 1)->shortName(), "Sh");

  p->SetMainEnemy(2, -9);
  p->SetOffensiveStroke(1, 2, 3, 4, 0x12345678);
  // SetMainEnemy puts its first argument in the byte at 113 and its second in the word at 109.
  // SetOffensiveStroke fills 163 to 173.
  expectFields(p->head.data(), {{113, 1, 2},
                                {109, 4, -9},
                                {163, 1, 1},
                                {164, 2, 2},
                                {166, 2, 3},
                                {168, 2, 4},
                                {170, 4, 0x12345678}});

  AiBlock ev = EventDataPack(*p->events);
  // The strategy packs around an event list packed beforehand, copied in right after its head at
  // 298.
  AiBlock b = PlrDataPack(*p, ev);
  // Head, event list, then an empty tactic array head.
  ASSERT_EQ(b.size(), 299u + ev.size() + 28);
  // The event list slot's offset (254) is 0, its length (258) is the list size, and its reference
  // (262) is 1.
  expectFields(b.data(), {{20, 4, static_cast<int32_t>(b.size())},
                          {24, 1, 0},
                          {254, 4, 0},
                          {258, 4, static_cast<int32_t>(ev.size())},
                          {262, 4, 1}});
  EXPECT_TRUE(std::equal(ev.begin(), ev.end(), b.begin() + 298));
  // The tactic slot at 194 points just past the event list.
  expectSlot(b, 194, 1, static_cast<int32_t>(ev.size()), 28);
  // Tactic entries are 16 bytes, with capacity and step 5.
  expectArrHead(b, 298 + ev.size(), 16, 0, 5, 5);
  // The remaining four slots stay empty.
  for (size_t at : {206, 218, 230, 242}) expectSlot(b, at, 0, 0, 0);

  auto back = PlrDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back && back->events && back->tactics);
  EXPECT_EQ(back->head, p->head);
  // The event list must be repacked separately and handed in.
  EXPECT_EQ(PlrDataPack(*back, EventDataPack(*back->events)), b);

  // Cleared, the tactics and arrays are gone and the event list stays.
  PlrDataClear(*back);
  // Clearing frees the tactics but keeps the event list.
  EXPECT_FALSE(back->tactics);
  EXPECT_TRUE(back->events);
  PlrDataFree(back);
  EXPECT_FALSE(back);
}

TEST(PlrData, NestedStrategySurvivesPackUnpackPackByteForByte) {
  auto p = makeStrategy();
  AiBlock b = packStrategy(*p);
  // Built again from the same calls, the record is the same: no address reaches it.
  EXPECT_EQ(packStrategy(*makeStrategy()), b);

  // Tactic entries {1, 0, offset, length} locate the packed tactics after the event list.
  AiBlock ev = EventDataPack(*p->events);
  // Each tactic packs as a whole, as on its own, and lies in the strategy after the event list.
  AiBlock t0 = TactDataPack(*p->tactics->items[0].tactic);
  AiBlock t1 = TactDataPack(*p->tactics->items[1].tactic);
  // The tactic array is its 28-byte head plus two 16-byte entries.
  ASSERT_EQ(b.size(), 299u + ev.size() + t0.size() + t1.size() + 28 + 32);
  // 198 is the tactic slot's offset word, which counts from 298.
  size_t list = 298 + i32(b, 198);
  // The first entry's offset equals the event list size, since t0 comes first after the list. The
  // second entry's length word is at +56.
  expectFields(b.data(), {{list + 28, 4, 1},
                          {list + 32, 4, 0},
                          {list + 36, 4, static_cast<int32_t>(ev.size())},
                          {list + 40, 4, static_cast<int32_t>(t0.size())},
                          {list + 56, 4, static_cast<int32_t>(t1.size())}});
  EXPECT_TRUE(std::equal(t0.begin(), t0.end(), b.begin() + 298 + ev.size()));

  auto back = PlrDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back);
  ASSERT_EQ(back->tactics->items.size(), 2u);
  const TactData& pincer = *back->tactics->items[0].tactic;
  EXPECT_EQ(pincer.name(), "Pincer");
  ASSERT_EQ(pincer.fleets->items.size(), 2u);
  EXPECT_EQ(pincer.fleets->items[1].fleet->name(), "Right arm");
  EXPECT_EQ(pincer.fleets->items[1].fleet->slots[FltData::kStaff]->count(), 1u);
  EXPECT_EQ(back->events->events->items.size(), 2u);
  EXPECT_EQ(back->shortName(), "North");
  AiBlock again = packStrategy(*back);
  EXPECT_EQ(again, b);
  // A second round trip also gives the same bytes, so packing is stable.
  EXPECT_EQ(packStrategy(*PlrDataUnpack(again.data(), again.size())), b);
}

TEST(PlrData, ExternalTacticEntriesAreNeitherFollowedNorChanged) {
  auto p = makeStrategy();
  AiBlock b = packStrategy(*p);
  size_t list = 298 + i32(b, 198);
  // The second entry starts after the 28-byte head and the first 16-byte entry.
  size_t second = list + 28 + 16;
  put32(b, second, 0xDEADBEEF);  // a stale pointer word
  put32(b, second + 4, 1);       // kept elsewhere
  // Kept to check that the entry is written back unchanged.
  uint32_t offset = u32(b, second + 8), length = u32(b, second + 12);

  auto back = PlrDataUnpack(b.data(), b.size());
  // The entry's offset and length are never followed, so the tactic is left unloaded.
  ASSERT_TRUE(back);
  const TactEntry& ext = back->tactics->items[1];
  EXPECT_FALSE(ext.tactic);
  AiBlock again = packStrategy(*back);
  // The external tactic is not packed again; its entry is written back as it was.
  size_t list2 = 298 + i32(again, 198);
  // list2+44 is the second entry's first word. All four of its words return as set.
  EXPECT_EQ(u32(again, list2 + 44), 0xDEADBEEFu);
  EXPECT_EQ(u32(again, list2 + 48), 1u);
  EXPECT_EQ(u32(again, list2 + 52), offset);
  EXPECT_EQ(u32(again, list2 + 56), length);
  // Only the external tactic's packed bytes are gone, so the block shrinks by exactly its stored
  // length.
  EXPECT_EQ(again.size(), b.size() - length);
  PlrDataClear(*back);
  PlrDataFree(back);
}

// An arbiter head is 133 bytes. Its total is at 1, and byte 5 reads 2 in memory.
TEST(BossData, ArbiterIsItsHeadAndItsEventList) {
  auto a = BossDataCreate("Judge", 0);
  ASSERT_TRUE(a && a->events);
  expectFields(a->head.data(), {{0, 1, 0}, {1, 4, 133}, {5, 1, 2}, {82, 4, 0}});
  EXPECT_EQ(a->name(), "Judge");
  EXPECT_EQ(a->events->name(), "Judge");
  fillEvents(*a->events);
  AiBlock ev = EventDataPack(*a->events);
  AiBlock b = BossDataPack(*a, ev);
  // Head plus the event list, with nothing after it.
  ASSERT_EQ(b.size(), 133 + ev.size());
  // Event slot: offset 0 at 70, length at 74, reference 1 at 78.
  expectFields(b.data(), {{1, 4, static_cast<int32_t>(b.size())},
                          {5, 1, 0},
                          {70, 4, 0},
                          {74, 4, static_cast<int32_t>(ev.size())},
                          {78, 4, 1}});
  // Byte 132 is the first byte of the event list.
  EXPECT_TRUE(std::equal(ev.begin(), ev.end(), b.begin() + 132));

  // Unpacking builds the event list from the copy inside, with both events.
  auto back = BossDataUnpack(b.data(), b.size());
  ASSERT_TRUE(back && back->events);
  EXPECT_EQ(back->events->events->items.size(), 2u);
  EXPECT_EQ(back->head, a->head);
  EXPECT_EQ(packArbiter(*back), b);
  BossDataFree(back);
  EXPECT_FALSE(back);
}

}  // namespace
