// Strategies: computer players, assistants and opponents.
#include <cstring>

#include "ai/ai_obj.h"
#include "ai/ai_obj_int.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

// All zeros, so the extra slots of a strategy are restored with whatever element size they were
// stored with.
constexpr uint32_t kAnySize[4] = {};
// Written to the enemy value field by PlrDataCreate; SetSideValue and SetMainEnemy's second
// argument overwrite it.
constexpr int32_t kNoEnemyValue = 255;

// The second field is the same word that sideValue reads and SetSideValue writes.
constexpr AiField kMainEnemy[] = {{PlrData::kEnemy, 1, 0}, {PlrData::kEnemyValue, 4, 1}};
// The five stroke fields sit back to back from kStroke, 1 + 2 + 2 + 2 + 4 = 11 bytes.
constexpr AiField kOffensiveStroke[] = {{PlrData::kStroke, 1, 0},
                                        {PlrData::kStroke + 1, 2, 1},
                                        {PlrData::kStroke + 3, 2, 2},
                                        {PlrData::kStroke + 5, 2, 3},
                                        {PlrData::kStroke + 7, 4, 4}};

// Each tactic entry holds four words: a reference, an external flag, and the offset and length of
// its packed tactic in the data area.
std::unique_ptr<AiList<TactEntry>> restoreTactics(const AiPackedIn& in) {
  AiArrForm f = aiArrRead(in.Slot(PlrData::kSlots), PlrData::kTactEntrySize);
  auto list = AiList<TactEntry>::Restored(f);
  // Restored gives one item per stored element; each is filled from its element bytes.
  for (uint32_t i = 0; i < f.count; ++i) {
    const unsigned char* e = f.elems + size_t{i} * PlrData::kTactEntrySize;
    TactEntry& t = list->items[i];
    t.external = kv::getI32(e + 4);
    t.offset = kv::getI32(e + 8);
    t.length = kv::getI32(e + 12);
    // An external entry's words stay as they were read; its reference is never followed.
    if (t.external != 0)
      t.storedRef = kv::getU32(e);
    else
      t.tactic = TactDataUnpack(in.Data(t.offset, t.length).data(), static_cast<size_t>(t.length));
  }
  // in.Data throws ERR_INVDATA if an internal entry's offset or length falls outside the block.
  return list;
}

}  // namespace

std::string PlrData::name() const { return aiGetName(head.data() + kName, AI_NAME_SIZE); }
// Stored in its own field of kShortNameSize bytes, separate from the full name.
std::string PlrData::shortName() const {
  return aiGetName(head.data() + kShortName, kShortNameSize);
}
int16_t PlrData::key() const { return kv::getI16(head.data() + kKey); }
int32_t PlrData::sideMask() const { return kv::getI32(head.data() + kSideMask); }

// Reads the word SetMainEnemy also writes, so the two setters overwrite each other.
int32_t PlrData::sideValue() const { return kv::getI32(head.data() + kEnemyValue); }
void PlrData::SetSideValue(int32_t side) { kv::putI32(head.data() + kEnemyValue, side); }
// Text longer than AI_NAME_SIZE - 1 bytes is cut, and the field is zero-filled first.
void PlrData::SetName(const std::string& text) {
  aiPutName(head.data() + kName, AI_NAME_SIZE, text.c_str());
}
void PlrData::SetShortName(const std::string& text) {
  aiPutName(head.data() + kShortName, kShortNameSize, text.c_str());
}

void PlrData::SetMainEnemy(int32_t a, int32_t b) {
  const int32_t args[] = {a, b};
  aiPutFields(head.data(), kMainEnemy, args);
}

void PlrData::SetOffensiveStroke(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  const int32_t args[] = {a, b, c, d, e};
  aiPutFields(head.data(), kOffensiveStroke, args);
}

// The list is made on demand since PlrDataClear drops it; the entry's length is taken from the
// tactic's own total word, while its offset is left as the entry's default.
uint32_t PlrData::AddTactic(std::unique_ptr<TactData> tactic) {
  if (!tactic) EXC_THROW(ERR_PARAM);
  if (!tactics) tactics = std::make_unique<AiList<TactEntry>>(5, 5);
  TactEntry e;
  e.length = kv::getI32(tactic->head.data() + TactData::kTotal);
  e.tactic = std::move(tactic);
  return tactics->Append(std::move(e));
}

// An empty or null short name falls back to the full name, and the event list is created under the
// same name.
std::unique_ptr<PlrData> PlrDataCreate(const char* name, int32_t key, const char* shortName,
                                       int32_t sideMask) {
  return excGuard(EXC_HERE, "PlrDataCreate", [&] {
    auto p = std::make_unique<PlrData>();
    unsigned char* h = p->head.data();
    aiTaggedHead(h, PlrData::kHead, AI_TAG_TACTIC, key, name);
    aiPutName(h + PlrData::kShortName, PlrData::kShortNameSize,
              shortName != nullptr && *shortName != '\0' ? shortName : name);
    kv::putI32(h + PlrData::kEnemyValue, kNoEnemyValue);
    kv::putI32(h + PlrData::kSideMask, sideMask);
    p->tactics = std::make_unique<AiList<TactEntry>>(5, 5);
    p->events = EventDataCreate(name);
    return p;
  });
}

// Every internal tactic is packed first so the block size is known before it is laid out: events,
// tactic blocks, the tactic list, then the extra slots.
AiBlock PlrDataPack(const PlrData& strategy, std::span<const unsigned char> packedEvents) {
  return excGuard(EXC_HERE, "PlrDataPack", [&] {
    const auto* list = strategy.tactics.get();
    size_t n = list != nullptr ? list->items.size() : 0;
    std::vector<AiBlock> packed(n);
    size_t tacticBytes = 0;
    for (size_t i = 0; i < n; ++i)
      if (const TactData* t = list->items[i].tactic.get()) {
        packed[i] = TactDataPack(*t);
        tacticBytes += packed[i].size();
      }
    // Without a list, no list bytes are reserved and the tactic slot is written as absent.
    size_t listLen = list != nullptr ? aiArrLen(PlrData::kTactEntrySize, n) : 0;
    AiPackedOut out(strategy.head,
                    packedEvents.size() + tacticBytes + listLen + aiSlotsLen(strategy.more),
                    PlrData::kTotal, PlrData::kState);

    // The event list, then the tactics, then the arrays (whose entries locate the tactics).
    aiPutEvents(out, PlrData::kEventsOffset, packedEvents, strategy.events != nullptr);

    // Element bytes are built here and copied into the block by aiArrWrite below.
    std::vector<unsigned char> elems(n * PlrData::kTactEntrySize);
    for (size_t i = 0; i < n; ++i) {
      const TactEntry& t = list->items[i];
      unsigned char* e = elems.data() + i * PlrData::kTactEntrySize;
      int32_t at = t.offset, length = t.length;
      // Internal tactics get the offset and length of their new copy; external entries keep the
      // offset and length they had.
      if (t.tactic) {
        out.Put(packed[i], &at);
        length = static_cast<int32_t>(packed[i].size());
      }
      // The reference word becomes 1 for an internal tactic, otherwise the stored reference is
      // kept.
      kv::putU32(e, t.tactic ? 1 : t.storedRef);
      kv::putI32(e + 4, t.external);
      kv::putI32(e + 8, at);
      kv::putI32(e + 12, length);
    }
    // Taken before the list is written, so the slot records where the list begins.
    int32_t offset = out.Offset();
    if (list != nullptr)
      aiArrWrite(list->head, PlrData::kTactEntrySize, n, elems.data(), out.Take(listLen));
    out.Slot(PlrData::kSlots, list != nullptr, offset, listLen);
    // The extra slots follow the tactic slot in the table, one AI_SLOT apart.
    aiPackSlots(out, PlrData::kSlots + AI_SLOT, strategy.more);
    return out.Finish();
  });
}

std::unique_ptr<PlrData> PlrDataUnpack(const void* block, size_t length) {
  return excGuard(EXC_HERE, "PlrDataUnpack", [&] {
    AiPackedIn in(block, length, PlrData::kHead);
    // Five slot entries and the three event words are cleared in the live head, since they
    // describe the packed layout.
    auto p =
        aiLiveObject<PlrData>(in, {{PlrData::kSlots, 5 * AI_SLOT}, {PlrData::kEventsOffset, 12}});
    p->events = aiGetEvents(in, PlrData::kEventsOffset);
    // Without a stored tactic slot the strategy gets an empty list with capacity 10, step 5.
    p->tactics = in.SlotPresent(PlrData::kSlots) ? restoreTactics(in)
                                                 : std::make_unique<AiList<TactEntry>>(10, 5);
    aiRestoreSlots(in, PlrData::kSlots + AI_SLOT, p->more, kAnySize);
    return p;
  });
}

// Drops the tactics and extra arrays; the head and the event list stay.
void PlrDataClear(PlrData& strategy) {
  strategy.tactics.reset();
  for (auto& a : strategy.more) a.reset();
}

void PlrDataFree(std::unique_ptr<PlrData>& strategy) { strategy.reset(); }
