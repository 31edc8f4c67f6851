// Fleets.
#include <cstring>

#include "ai/ai_obj.h"
#include "ai/ai_obj_int.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

using F = AiField;

// The head fields each order sets, by argument (i0, i1, ...).
constexpr F kCanChangeStaff[] = {{223, 1, 0}};
// Each entry is read by aiPutFields as byte offset in the head, width (1, 2, otherwise 4),
// argument index and an optional times-25 flag; offsets follow one another by width (225 plus 2
// gives 227), but argument indexes do not, so i5 lands at 231 and i4 at 241, and all nine
// arguments i0 to i8 must be given.
constexpr F kHomePosition[] = {{224, 1, 0}, {225, 2, 1},       {227, 2, 2},
                               {229, 2, 3}, {231, 4, 5, true}, {235, 2, 6},
                               {237, 2, 7}, {239, 2, 8},       {241, 4, 4}};
// Three arguments; the third is stored multiplied by 25, so 4 is written as 100.
constexpr F kGatherRC[] = {{245, 1, 0}, {246, 4, 1}, {250, 4, 2, true}};
// Argument 2 comes before argument 1 in the layout: i2 times 25 goes to 259 and i1 to 265.
constexpr F kPatrol[] = {{258, 1, 0}, {259, 4, 2, true}, {265, 4, 1}};
constexpr F kRaid[] = {{281, 1, 0},       {282, 4, 1}, {286, 2, 2},      {288, 2, 3},
                       {290, 4, 5, true}, {294, 4, 4}, {298, 4, 6, true}};
constexpr F kHelp[] = {{306, 1, 0}, {307, 4, 1},       {311, 2, 2},
                       {313, 2, 3}, {315, 4, 5, true}, {319, 4, 4}};
constexpr F kGuardZones[] = {{323, 1, 0}, {324, 4, 1}, {328, 2, 2}, {330, 2, 3}, {332, 4, 4, true}};
constexpr F kRepairStaff[] = {{342, 1, 0}, {343, 2, 1}, {345, 2, 2}, {347, 4, 3}, {351, 4, 4}};
constexpr F kOffensive[] = {{359, 1, 0}, {360, 4, 1}, {364, 2, 2}, {366, 2, 3}, {368, 4, 4, true}};
// Two arguments, the second written far from the first, at 575.
constexpr F kBuild[] = {{372, 1, 0}, {575, 4, 1}};

// A value outside the listed enumerators leaves the switch without a table and ends in the
// ERR_PARAM throw below.
std::span<const F> orderFields(FltOrder order) {
  switch (order) {
    case FltOrder::CanChangeStaff:
      return kCanChangeStaff;
    case FltOrder::HomePosition:
      return kHomePosition;
    case FltOrder::GatherRC:
      return kGatherRC;
    case FltOrder::Patrol:
      return kPatrol;
    case FltOrder::Raid:
      return kRaid;
    case FltOrder::Help:
      return kHelp;
    case FltOrder::GuardZones:
      return kGuardZones;
    case FltOrder::RepairStaff:
      return kRepairStaff;
    case FltOrder::Offensive:
      return kOffensive;
    case FltOrder::Build:
      return kBuild;
  }
  EXC_THROW(ERR_PARAM);
}

// Array elements, by argument.
constexpr F kStaffEntry[] = {{0, 4, 0},  {4, 4, 1},  {8, 4, 2},  {12, 2, 3},
                             {14, 2, 4}, {16, 2, 5}, {18, 2, 6}, {20, 1, 7}};
// The optional staff text starts at byte 21, right after the one-byte field at 20; at most 14
// bytes are copied, so longer text is cut.
constexpr size_t kStaffText = 21, kStaffTextMax = 14;
// As in the orders, argument order differs from layout: i3 lands last at 16 and i4 times 25 at 6.
constexpr F kPatrolPoint[] = {{0, 2, 0},  {2, 2, 1},  {4, 2, 2},  {6, 4, 4, true},
                              {10, 2, 5}, {12, 2, 6}, {14, 2, 7}, {16, 4, 3}};
constexpr F kZone[] = {{0, 2, 0}, {2, 2, 1}, {4, 2, 2}, {6, 2, 3}, {8, 2, 4}, {10, 2, 5}};

// Element size per slot index, used to create the arrays and to check restored ones; a zero
// accepts any stored element size, because aiArrRead skips the match when asked for size 0.
constexpr uint32_t kSlotSizes[FltData::kSlotCount] = {
    FltData::kStaffSize, 0, FltData::kPatrolSize, FltData::kZoneSize, 0, 0, 0};

// The three arrays every fleet has, made empty where missing.
void makeArrays(FltData& f) {
  // Existing arrays are kept; only missing ones are created, with capacity 10 and step 10.
  for (size_t k : {FltData::kStaff, FltData::kPatrol, FltData::kZones})
    if (!f.slots[k]) f.slots[k] = std::make_unique<AiDArr>(kSlotSizes[k], 10, 10);
}

// Room for the largest element.
uint32_t appendEntry(FltData& f, size_t slot, std::span<const F> fields,
                     std::span<const int32_t> args, const char* text = nullptr) {
  // Zeroed so every byte no field covers is 0; Append copies only the target array's element size
  // from the start of this buffer.
  unsigned char e[FltData::kStaffSize] = {};
  aiPutFields(e, fields, args);
  if (text != nullptr) std::memcpy(e + kStaffText, text, strnlen(text, kStaffTextMax));
  // Called here too because FltDataClear may have dropped the arrays.
  makeArrays(f);
  // Returns the index of the new element, which is the count before appending.
  return f.slots[slot]->Append(e);
}

}  // namespace

// The name is read up to its first zero byte, or all AI_NAME_SIZE bytes if none.
std::string FltData::name() const { return aiGetName(head.data() + kName, AI_NAME_SIZE); }
int16_t FltData::id() const { return kv::getI16(head.data() + kId); }

// aiPutFields checks every argument index before writing, so a short argument list throws without
// changing the head.
void FltData::SetOrder(FltOrder order, std::span<const int32_t> args) {
  aiPutFields(head.data(), orderFields(order), args);
}

// Only staff entries carry text; patrol points and zones pass none.
uint32_t FltData::PutInStaff(std::span<const int32_t> args, const char* text) {
  return appendEntry(*this, kStaff, kStaffEntry, args, text);
}

uint32_t FltData::SetPatrolPoint(std::span<const int32_t> args) {
  return appendEntry(*this, kPatrol, kPatrolPoint, args);
}

uint32_t FltData::SetZone(std::span<const int32_t> args) {
  return appendEntry(*this, kZones, kZone, args);
}

// The parameters are cut to their field widths: a and b to 16 bits (70000 becomes 4464), c to 8
// bits, and the id to 16 bits inside aiTaggedHead.
std::unique_ptr<FltData> FltDataCreate(const char* name, int32_t id, int32_t a, int32_t b,
                                       int32_t c) {
  return excGuard(EXC_HERE, "FltDataCreate", [&] {
    auto f = std::make_unique<FltData>();
    unsigned char* h = f->head.data();
    aiTaggedHead(h, FltData::kHead, AI_TAG_FLEET, id, name);
    kv::putI16(h + FltData::kParamA, static_cast<int16_t>(a));
    kv::putI16(h + FltData::kParamB, static_cast<int16_t>(b));
    kv::putU8(h + FltData::kParamC, static_cast<uint8_t>(c));
    kv::putI32(h + FltData::kBuild, FltData::kNoLimit);
    makeArrays(*f);
    return f;
  });
}

// The data area is sized as the sum of the present arrays' packed lengths; each array then goes in
// slot order, and its offset and length are recorded in the slot table at kSlots, absent slots as
// all zeros.
AiBlock FltDataPack(const FltData& fleet) {
  return excGuard(EXC_HERE, "FltDataPack", [&] {
    AiPackedOut out(fleet.head, aiSlotsLen(fleet.slots), FltData::kTotal, FltData::kState);
    aiPackSlots(out, FltData::kSlots, fleet.slots);
    return out.Finish();
  });
}

// The live head gets its slot table zeroed, total set to the head size and state 2; present slots
// are restored and checked against kSlotSizes, and the three standard arrays are then made if the
// block lacked them.
std::unique_ptr<FltData> FltDataUnpack(const void* block, size_t length) {
  return excGuard(EXC_HERE, "FltDataUnpack", [&] {
    AiPackedIn in(block, length, FltData::kHead);
    auto f = aiLiveObject<FltData>(in, {{FltData::kSlots, FltData::kSlotCount * AI_SLOT}});
    aiRestoreSlots(in, FltData::kSlots, f->slots, kSlotSizes);
    makeArrays(*f);
    return f;
  });
}

// Drops every array but leaves the head; later Put or Set calls recreate the standard arrays,
// while packing before that writes them as absent slots.
void FltDataClear(FltData& fleet) {
  for (auto& a : fleet.slots) a.reset();
}

void FltDataFree(std::unique_ptr<FltData>& fleet) { fleet.reset(); }
