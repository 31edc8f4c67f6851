// Damaged packed blocks: each is refused with -5 and leaves nothing behind (the sanitizer run
// checks that nothing leaks and nothing is read outside the block).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ai/ai_obj.h"
#include "tests/ai/obj/objtest.h"

namespace {

using namespace objtest;

// Kind picks both the builder in good() and the unpacker in unpack(), so the two switches must
// list the same kinds.
enum class Kind { Fleet, Tactic, Events, Strategy, Arbiter };

// Builds an undamaged packed block of the kind. The tactic holds two fleets so that secondFleet
// has a target, and the event lists are filled so that firstEvent and the statement lists exist.
// The first test checks that each of these blocks unpacks with code 0, so any refusal of a damaged
// copy comes from the damage alone.
AiBlock good(Kind k) {
  switch (k) {
    case Kind::Fleet:
      return FltDataPack(*makeFleet("F", 1));
    case Kind::Tactic: {
      auto t = TactDataCreate("T", 1, 2);
      t->AddFleet(makeFleet("A", 1));
      t->AddFleet(FltDataCreate("B", 2, 0, 0, 0));
      return TactDataPack(*t);
    }
    case Kind::Events: {
      auto e = EventDataCreate("E");
      fillEvents(*e);
      return EventDataPack(*e);
    }
    case Kind::Strategy:
      return packStrategy(*makeStrategy());
    case Kind::Arbiter: {
      auto a = BossDataCreate("A", 1);
      fillEvents(*a->events);
      return packArbiter(*a);
    }
  }
  // Reached only for a value outside the enum, and gives an empty block.
  return {};
}

// Unpacks as the kind; the code raised (0 when accepted) and whether an object came back.
int unpack(Kind k, const AiBlock& b, bool* made) {
  *made = false;
  // If an unpacker raises, the assignment inside the lambda never runs, so *made keeps the false
  // set above.
  return codeOf([&] {
    switch (k) {
      case Kind::Fleet:
        *made = FltDataUnpack(b.data(), b.size()) != nullptr;
        break;
      case Kind::Tactic:
        *made = TactDataUnpack(b.data(), b.size()) != nullptr;
        break;
      case Kind::Events:
        *made = EventDataUnpack(b.data(), b.size()) != nullptr;
        break;
      case Kind::Strategy:
        *made = PlrDataUnpack(b.data(), b.size()) != nullptr;
        break;
      case Kind::Arbiter:
        *made = BossDataUnpack(b.data(), b.size()) != nullptr;
        break;
    }
  });
}

// Where the data of the slot at `slotAt` of the object at `base` (head size h) begins.
size_t slotData(const AiBlock& b, size_t base, size_t h, size_t slotAt) {
  // A slot holds three words: reference, offset and length. The offset at slotAt+4 counts from
  // byte base+h-1, the head's last byte. For a fleet (head 608) with staff offset 0, the data
  // begins at 607.
  return base + h - 1 + static_cast<size_t>(i32(b, base + slotAt + 4));
}

// Offsets inside the good blocks.
constexpr size_t kFleetStaff = FltData::kSlots, kFleetZones = FltData::kSlots + 3 * AI_SLOT;
size_t staffAt(const AiBlock& b, size_t fleet = 0) {
  // Staff is the first slot of a fleet, and the zones slot lies three slots after it.
  return slotData(b, fleet, FltData::kHead, kFleetStaff);
}
size_t firstFleet(const AiBlock& b, size_t tactic = 0) {
  // The tactic's fleets offset also counts from its head's last byte, and leads to the first whole
  // packed fleet.
  return tactic + TactData::kHead - 1 +
         static_cast<size_t>(i32(b, tactic + TactData::kFleetsOffset));
}
size_t secondFleet(const AiBlock& b) {
  // Packed fleets lie back to back, so the first fleet's own total size (its kTotal word) leads to
  // the second.
  return firstFleet(b) + static_cast<size_t>(i32(b, firstFleet(b) + FltData::kTotal));
}
size_t eventsAt(const AiBlock& b, size_t list = 0) {
  return slotData(b, list, EventData::kHead, EventData::kEvents);
}
size_t stringsAt(const AiBlock& b, size_t list = 0) {
  return slotData(b, list, EventData::kHead, EventData::kStrings);
}
// Events start after the 28-byte array head of the events slot.
size_t firstEvent(const AiBlock& b, size_t list = 0) { return eventsAt(b, list) + AI_ARR_HEAD; }
// The event list is copied in starting at the strategy head's last byte.
constexpr size_t kPlrEvents = PlrData::kHead - 1;  // the event list comes first
size_t tacticList(const AiBlock& b) { return slotData(b, 0, PlrData::kHead, PlrData::kSlots); }
size_t firstTactic(const AiBlock& b) {
  // Reads the third word (the offset) of the first 16-byte tactic entry. It counts from the
  // strategy head's last byte, as the entry's own offset does.
  return PlrData::kHead - 1 + static_cast<size_t>(i32(b, tacticList(b) + AI_ARR_HEAD + 8));
}

// Puts a 28-byte packed array head of element size 0 before the block's last byte and points
// the slot at it.
void zeroSizeArray(AiBlock& b, size_t h, size_t totalAt, size_t slotAt) {
  // The 28 zero bytes go before the final byte, so the block still ends on that byte. Because the
  // bytes are all zero, the new head's element size at +8 is 0.
  b.insert(b.end() - 1, AI_ARR_HEAD, 0);
  // The stored total follows the new size, so the length check still passes and only the zero
  // element size is wrong.
  put32(b, totalAt, static_cast<uint32_t>(b.size()));
  put32(b, slotAt, 1);
  // The new head starts at size-1-28, and the offset counts from h-1. For the empty 692-byte fleet
  // this gives a 720-byte block with the head at 691 and an offset of 84.
  put32(b, slotAt + 4, static_cast<uint32_t>(b.size() - 1 - AI_ARR_HEAD - (h - 1)));
  put32(b, slotAt + 8, AI_ARR_HEAD);
}

// what labels the failure through SCOPED_TRACE, and damage edits a fresh good block in place.
struct Case {
  const char* what;
  Kind kind;
  std::function<void(AiBlock&)> damage;
};

// Each case changes one field, or cuts the block, so that it reaches a single check. Values sit at
// a boundary where they can, such as a length one past the array, a count one above capacity, or
// an offset equal to the block size.
const Case kCases[] = {
    // Fleets.
    {"empty block", Kind::Fleet, [](AiBlock& b) { b.clear(); }},
    {"fleet shorter than its head", Kind::Fleet, [](AiBlock& b) { b.resize(FltData::kHead - 1); }},
    {"staff offset negative", Kind::Fleet,
     [](AiBlock& b) { put32(b, kFleetStaff + 4, 0xFFFFFFFF); }},
    {"staff offset past the end", Kind::Fleet,
     [](AiBlock& b) { put32(b, kFleetStaff + 4, static_cast<uint32_t>(b.size())); }},
    {"staff length one more than its array", Kind::Fleet,
     [](AiBlock& b) { put32(b, kFleetStaff + 8, u32(b, kFleetStaff + 8) + 1); }},
    {"staff length negative", Kind::Fleet,
     [](AiBlock& b) { put32(b, kFleetStaff + 8, 0x80000000); }},
    {"staff slot shorter than an array head", Kind::Fleet,
     [](AiBlock& b) { put32(b, kFleetStaff + 8, 27); }},
    {"staff count above its capacity", Kind::Fleet,
     [](AiBlock& b) { put32(b, staffAt(b) + 16, 0); }},
    {"staff count near 2^32", Kind::Fleet,
     [](AiBlock& b) { put32(b, staffAt(b) + 12, 0xFFFFFFFF); }},
    {"staff elements of another size", Kind::Fleet,
     [](AiBlock& b) { put32(b, staffAt(b) + 8, 43); }},
    {"zones of 6-byte elements filling the slot", Kind::Fleet,
     [](AiBlock& b) {
       // The zones head gets element size 6, count 2 and capacity 10, while the slot length stays
       // as packed.
       size_t z = slotData(b, 0, FltData::kHead, kFleetZones);
       put32(b, z + 8, 6);
       put32(b, z + 12, 2);
       put32(b, z + 16, 10);
     }},
    {"unfilled slot holding elements of size 0", Kind::Fleet,
     [](AiBlock& b) {
       zeroSizeArray(b, FltData::kHead, FltData::kTotal, FltData::kSlots + AI_SLOT);
     }},

    // Tactics and the fleets they hold.
    {"tactic shorter than its head", Kind::Tactic, [](AiBlock& b) { b.resize(200); }},
    {"fleet entries of 16 bytes", Kind::Tactic,
     [](AiBlock& b) {
       // Fleet entries are 8 bytes. Element size 16 with count 1 describes an entry layout the
       // tactic does not use.
       size_t l = slotData(b, 0, TactData::kHead, TactData::kSlots);
       put32(b, l + 8, 16);
       put32(b, l + 12, 1);
     }},
    {"fleets offset negative", Kind::Tactic,
     [](AiBlock& b) { put32(b, TactData::kFleetsOffset, 0xFFFFFFF0); }},
    {"fleets offset past the end", Kind::Tactic,
     [](AiBlock& b) { put32(b, TactData::kFleetsOffset, static_cast<uint32_t>(b.size())); }},
    {"fleet of size 0", Kind::Tactic,
     [](AiBlock& b) { put32(b, firstFleet(b) + FltData::kTotal, 0); }},
    {"fleet smaller than its head", Kind::Tactic,
     [](AiBlock& b) { put32(b, firstFleet(b) + FltData::kTotal, FltData::kHead - 1); }},
    {"fleet larger than the bytes left", Kind::Tactic,
     [](AiBlock& b) {
       // The last fleet claims 2 more bytes than remain after it.
       put32(b, secondFleet(b) + FltData::kTotal, u32(b, secondFleet(b) + FltData::kTotal) + 2);
     }},
    {"fleet count above the fleets stored", Kind::Tactic,
     [](AiBlock& b) { put16(b, TactData::kFleetCount, 3); }},
    {"fleet with a damaged staff slot", Kind::Tactic,
     [](AiBlock& b) { put32(b, firstFleet(b) + kFleetStaff + 4, 0x7FFFFFFF); }},

    // Event lists.
    {"event list shorter than its head", Kind::Events,
     [](AiBlock& b) { b.resize(EventData::kHead - 1); }},
    {"expression capacity negative", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kExprCapacity, 0xFFFFFFFF); }},
    {"expression count negative", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kExprCount, 0xFFFFFFFF); }},
    {"expression count above its capacity", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kExprCount, 21); }},
    {"expression capacity whose bytes overflow", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kExprCapacity, 0x40000000); }},
    {"expression items running past the end", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kExprCapacity, 21); }},
    {"expression offset past the end", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kExprOffset, static_cast<uint32_t>(b.size())); }},
    {"string count above its capacity", Kind::Events,
     [](AiBlock& b) { put32(b, stringsAt(b) + 8, 6); }},
    {"string bitmap past the slot", Kind::Events,
     [](AiBlock& b) {
       // The count stays below the capacity, so that check passes. Only the size of the presence
       // bitmap, derived from these numbers, runs past the slot.
       put32(b, stringsAt(b) + 8, 0xFFFFFFF0);
       put32(b, stringsAt(b) + 12, 0xFFFFFFFF);
     }},
    {"last string without its end", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kStrings + 8, u32(b, EventData::kStrings + 8) - 1); }},
    {"events of 26-byte elements", Kind::Events, [](AiBlock& b) { put32(b, eventsAt(b) + 8, 26); }},
    {"events slot length wrong", Kind::Events,
     [](AiBlock& b) { put32(b, EventData::kEvents + 8, u32(b, EventData::kEvents + 8) - 27); }},
    {"condition at the expression count", Kind::Events,
     [](AiBlock& b) { put16(b, firstEvent(b) + EventItem::kCondition, 16); }},
    {"condition below -1", Kind::Events,
     [](AiBlock& b) { put16(b, firstEvent(b) + EventItem::kCondition, 0xFFFE); }},
    {"statement start at the expression count", Kind::Events,
     [](AiBlock& b) {
       // The statement list offset counts from the event list head's last byte, and +28+2 is the
       // second 2-byte statement. The value 16 is the filled list's expression count, one past the
       // last valid index.
       size_t steps = EventData::kHead - 1 + u32(b, firstEvent(b) + EventItem::kSteps + 4);
       put16(b, steps + AI_ARR_HEAD + 2, 16);
     }},
    {"statement list outside the block", Kind::Events,
     [](AiBlock& b) { put32(b, firstEvent(b) + EventItem::kSteps + 4, 0x10000000); }},
    {"statement list of 4-byte elements", Kind::Events,
     [](AiBlock& b) {
       // Statements are 2-byte elements, so a size of 4 must be refused.
       size_t steps = EventData::kHead - 1 + u32(b, firstEvent(b) + EventItem::kSteps + 4);
       put32(b, steps + 8, 4);
     }},

    // Strategies: their event list, tactic entries and what the tactics hold.
    {"strategy shorter than its head", Kind::Strategy,
     [](AiBlock& b) { b.resize(PlrData::kHead - 1); }},
    {"event list offset negative", Kind::Strategy,
     [](AiBlock& b) { put32(b, PlrData::kEventsOffset, 0xFFFFFFFF); }},
    {"event list longer than the block", Kind::Strategy,
     [](AiBlock& b) { put32(b, PlrData::kEventsLength, static_cast<uint32_t>(b.size())); }},
    {"event list of length 0", Kind::Strategy,
     [](AiBlock& b) { put32(b, PlrData::kEventsLength, 0); }},
    {"damaged event list inside", Kind::Strategy,
     [](AiBlock& b) { put32(b, kPlrEvents + EventData::kExprCount, 0x7FFFFFFF); }},
    {"tactic entry offset past the block", Kind::Strategy,
     [](AiBlock& b) {
       // An offset equal to the block size points just past its end.
       put32(b, tacticList(b) + AI_ARR_HEAD + 8, static_cast<uint32_t>(b.size()));
     }},
    {"tactic entry shorter than a tactic", Kind::Strategy,
     [](AiBlock& b) { put32(b, tacticList(b) + AI_ARR_HEAD + 12, 100); }},
    {"tactic entries of 12 bytes", Kind::Strategy,
     [](AiBlock& b) { put32(b, tacticList(b) + 8, 12); }},
    {"fleet of size 0 inside a tactic", Kind::Strategy,
     [](AiBlock& b) { put32(b, firstFleet(b, firstTactic(b)) + FltData::kTotal, 0); }},

    // Arbiters.
    {"arbiter shorter than its head", Kind::Arbiter,
     [](AiBlock& b) { b.resize(BossData::kHead - 1); }},
    {"arbiter events past the end", Kind::Arbiter,
     [](AiBlock& b) { put32(b, BossData::kEventsOffset, static_cast<uint32_t>(b.size())); }},
    {"arbiter event list damaged", Kind::Arbiter,
     [](AiBlock& b) { put32(b, BossData::kHead - 1 + EventData::kExprCapacity, 0xFFFFFFFF); }},
};

TEST(AiObjCorrupt, DamagedBlocksAreRefusedWithInvalidData) {
  // Confirms that every undamaged block unpacks, so that later refusals are due to the damage.
  for (Kind k : {Kind::Fleet, Kind::Tactic, Kind::Events, Kind::Strategy, Kind::Arbiter}) {
    bool made = false;
    EXPECT_EQ(unpack(k, good(k), &made), 0);
    EXPECT_TRUE(made);
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    AiBlock b = good(c.kind);
    c.damage(b);
    // made starts true so the test also proves that unpack() resets it on refusal.
    bool made = true;
    EXPECT_EQ(unpack(c.kind, b, &made), ERR_INVDATA);
    EXPECT_FALSE(made);
  }
}

TEST(AiObjCorrupt, EveryCutOfANestedStrategyIsRefused) {
  // Cutting the record anywhere loses a part some offset points into.
  AiBlock full = packStrategy(*makeStrategy());
  // Cuts at 0, 7, 14 and onward, always short of the whole block. n+1 < size keeps the full record
  // out.
  for (size_t n = 0; n + 1 < full.size(); n += 7) {
    // Keeps only the first n bytes.
    AiBlock b(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    bool made = true;
    // ASSERT stops at the first accepted cut, and the message gives its length.
    ASSERT_EQ(unpack(Kind::Strategy, b, &made), ERR_INVDATA) << "cut at " << n;
    EXPECT_FALSE(made);
  }
}

}  // namespace
