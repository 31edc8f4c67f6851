// Arbiters.
#include "ai/ai_obj.h"
#include "ai/ai_obj_int.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

// Arbiter accessors and lifecycle. Create fills a live head and an event list of the same name.
// Pack appends the already packed event list after the head and records its offset, length and
// reference word at kEventsOffset. Unpack checks those 12 bytes against the block and then unpacks
// the event list they point to.
std::string BossData::name() const { return aiGetName(head.data() + kName, AI_NAME_SIZE); }
int32_t BossData::sideMask() const { return kv::getI32(head.data() + kSideMask); }
void BossData::SetName(const std::string& text) {
  aiPutName(head.data() + kName, AI_NAME_SIZE, text.c_str());
}

std::unique_ptr<BossData> BossDataCreate(const char* name, int32_t sideMask) {
  return excGuard(EXC_HERE, "BossDataCreate", [&] {
    auto a = std::make_unique<BossData>();
    unsigned char* h = a->head.data();
    kv::putI32(h + BossData::kTotal, BossData::kHead);
    h[BossData::kState] = AI_STATE_LIVE;
    aiPutName(h + BossData::kName, AI_NAME_SIZE, name);
    kv::putI32(h + BossData::kSideMask, sideMask);
    a->events = EventDataCreate(name);
    return a;
  });
}

AiBlock BossDataPack(const BossData& arbiter, std::span<const unsigned char> packedEvents) {
  return excGuard(EXC_HERE, "BossDataPack", [&] {
    AiPackedOut out(arbiter.head, packedEvents.size(), BossData::kTotal, BossData::kState);
    // The reference word follows whether the arbiter has an event list, not whether packedEvents
    // is empty.
    aiPutEvents(out, BossData::kEventsOffset, packedEvents, arbiter.events != nullptr);
    return out.Finish();
  });
}

std::unique_ptr<BossData> BossDataUnpack(const void* block, size_t length) {
  return excGuard(EXC_HERE, "BossDataUnpack", [&] {
    AiPackedIn in(block, length, BossData::kHead);
    auto a = aiLiveObject<BossData>(in, {{BossData::kEventsOffset, 12}});
    a->events = aiGetEvents(in, BossData::kEventsOffset);
    return a;
  });
}

void BossDataFree(std::unique_ptr<BossData>& arbiter) { arbiter.reset(); }
