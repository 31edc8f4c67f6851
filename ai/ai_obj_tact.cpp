// Tactics.
#include <cstring>

#include "ai/ai_obj.h"
#include "ai/ai_obj_int.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

// All zeros, so the extra slots are restored with any stored element size.
constexpr uint32_t kAnySize[7] = {};

}  // namespace

std::string TactData::name() const { return aiGetName(head.data() + kName, AI_NAME_SIZE); }
int16_t TactData::id() const { return kv::getI16(head.data() + kId); }

// A null fleet throws ERR_PARAM; the list is made on demand since TactDataClear drops it, and the
// new entry's first word is 0.
uint32_t TactData::AddFleet(std::unique_ptr<FltData> fleet) {
  if (!fleet) EXC_THROW(ERR_PARAM);
  if (!fleets) fleets = std::make_unique<AiList<FleetEntry>>(10, 10);
  return fleets->Append(FleetEntry{0, std::move(fleet)});
}

// The parameter is cut to 16 bits.
std::unique_ptr<TactData> TactDataCreate(const char* name, int32_t id, int32_t param) {
  return excGuard(EXC_HERE, "TactDataCreate", [&] {
    auto t = std::make_unique<TactData>();
    aiTaggedHead(t->head.data(), TactData::kHead, AI_TAG_TACTIC, id, name);
    kv::putI16(t->head.data() + TactData::kParam, static_cast<int16_t>(param));
    t->fleets = std::make_unique<AiList<FleetEntry>>(10, 10);
    return t;
  });
}

// Laid out as the fleet list, the extra slots, then every present fleet as a whole packed block;
// entries without a fleet pack nothing, so the fleet count can be lower than the entry count.
AiBlock TactDataPack(const TactData& tactic) {
  return excGuard(EXC_HERE, "TactDataPack", [&] {
    const auto* list = tactic.fleets.get();
    size_t n = list != nullptr ? list->items.size() : 0;
    std::vector<AiBlock> packed;
    size_t fleetBytes = 0;
    for (size_t i = 0; i < n; ++i)
      if (const FltData* f = list->items[i].fleet.get()) {
        packed.push_back(FltDataPack(*f));
        fleetBytes += packed.back().size();
      }
    // The count is written as a 16-bit value, so more than 32767 fleets throw ERR_RANGE.
    if (packed.size() > INT16_MAX) EXC_THROW(ERR_RANGE);
    size_t listLen = list != nullptr ? aiArrLen(TactData::kFleetEntrySize, n) : 0;
    AiPackedOut out(tactic.head, listLen + aiSlotsLen(tactic.more) + fleetBytes, TactData::kTotal,
                    TactData::kState);

    std::vector<unsigned char> elems(n * TactData::kFleetEntrySize);
    for (size_t i = 0; i < n; ++i) {
      unsigned char* e = elems.data() + i * TactData::kFleetEntrySize;
      kv::putU32(e, list->items[i].word0);
      // The second word only marks whether the entry had a fleet: 1 or 0.
      kv::putU32(e + 4, list->items[i].fleet ? 1 : 0);
    }
    int32_t offset = out.Offset();
    if (list != nullptr)
      aiArrWrite(list->head, TactData::kFleetEntrySize, n, elems.data(), out.Take(listLen));
    out.Slot(TactData::kSlots, list != nullptr, offset, listLen);
    aiPackSlots(out, TactData::kSlots + AI_SLOT, tactic.more);

    // The fleets follow the arrays, each a whole packed fleet.
    kv::putI16(out.At(TactData::kFleetCount), static_cast<int16_t>(packed.size()));
    // The fleet area starts where the data written so far ends.
    kv::putI32(out.At(TactData::kFleetsOffset), out.Offset());
    // offset is reused here only as a scratch output of Put.
    for (const AiBlock& f : packed) out.Put(f, &offset);
    return out.Finish();
  });
}

std::unique_ptr<TactData> TactDataUnpack(const void* block, size_t length) {
  return excGuard(EXC_HERE, "TactDataUnpack", [&] {
    AiPackedIn in(block, length, TactData::kHead);
    const unsigned char* b = in.bytes();
    // Eight slot entries and six bytes from kFleetCount, the 16-bit count and the 32-bit start
    // offset, are cleared in the live head.
    auto t =
        aiLiveObject<TactData>(in, {{TactData::kSlots, 8 * AI_SLOT}, {TactData::kFleetCount, 6}});

    // Stored fleet references are never followed: the fleets are rebuilt from the packed fleets
    // that follow, and entries without one stay empty.
    if (in.SlotPresent(TactData::kSlots)) {
      AiArrForm f = aiArrRead(in.Slot(TactData::kSlots), TactData::kFleetEntrySize);
      t->fleets = AiList<FleetEntry>::Restored(f);
      for (uint32_t i = 0; i < f.count; ++i)
        t->fleets->items[i].word0 = kv::getU32(f.elems + size_t{i} * TactData::kFleetEntrySize);
    } else {
      t->fleets = std::make_unique<AiList<FleetEntry>>(10, 10);
    }
    aiRestoreSlots(in, TactData::kSlots + AI_SLOT, t->more, kAnySize);

    // Read from the packed block, because the live head's copy was zeroed above.
    int16_t count = kv::getI16(b + TactData::kFleetCount);
    if (count > 0) {
      // With packed fleets, the entries rebuilt above are cleared and replaced by one entry per
      // fleet, each with first word 0.
      t->fleets->items.clear();
      // Rest checks only that the start offset lies in the data area and returns everything from
      // there to the block's end.
      std::span<const unsigned char> rest = in.Rest(kv::getI32(b + TactData::kFleetsOffset));
      for (int16_t i = 0; i < count; ++i) {
        // Each fleet's length is its own total word, which must cover a fleet head and fit the
        // bytes left; with 500 left and a total of 300, the next fleet starts 300 bytes on with
        // 200 left.
        if (rest.size() < FltData::kHead) EXC_THROW(ERR_INVDATA);
        int32_t size = kv::getI32(rest.data() + FltData::kTotal);
        if (size < static_cast<int32_t>(FltData::kHead) || static_cast<size_t>(size) > rest.size())
          EXC_THROW(ERR_INVDATA);
        t->fleets->Append(FleetEntry{0, FltDataUnpack(rest.data(), static_cast<size_t>(size))});
        rest = rest.subspan(static_cast<size_t>(size));
      }
    }
    return t;
  });
}

// Drops the fleets and extra arrays; the head stays.
void TactDataClear(TactData& tactic) {
  tactic.fleets.reset();
  for (auto& a : tactic.more) a.reset();
}

void TactDataFree(std::unique_ptr<TactData>& tactic) { tactic.reset(); }
