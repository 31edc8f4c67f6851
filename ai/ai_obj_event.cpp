// Event lists and their events.
#include <cstring>

#include "ai/ai_obj.h"
#include "ai/ai_obj_int.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

// Handles event items and event lists. An event's head holds its value, token and condition index,
// and its statement starts sit in a separate array of 2-byte elements. Packing writes each event's
// statement array first, then the events array with slot words pointing at those arrays, then the
// string table, then every expression item up to the capacity. Unpacking reverses this and checks
// each condition and statement start against the stored item count. aiPutEvents and aiGetEvents
// embed a packed list in an owner's block as an offset, length and reference triple.
constexpr uint32_t kStepSize = 2;

// The events array holds events; each event's statement list and its condition index into the
// expression items, which must hold them.
std::unique_ptr<AiList<EventItem>> restoreEvents(const AiPackedIn& in, int32_t exprCount) {
  AiArrForm f = aiArrRead(in.Slot(EventData::kEvents), EventItem::kSize);
  auto list = AiList<EventItem>::Restored(f);
  for (uint32_t i = 0; i < f.count; ++i) {
    const unsigned char* e = f.elems + size_t{i} * EventItem::kSize;
    EventItem& item = list->items[i];
    std::memcpy(item.head.data(), e, EventItem::kSize);
    // The copied slot words are cleared because the live event keeps its statements in steps, and
    // packing writes those words again.
    std::memset(item.head.data() + EventItem::kSteps, 0, AI_SLOT);
    int16_t cond = item.condition();
    // -1 means no condition; any other value must index an existing item, so with 10 items, 0 to 9
    // pass and 10 fails.
    if (cond < -1 || cond >= exprCount) EXC_THROW(ERR_INVDATA);
    // A reference word of 0 leaves steps null; the offset and length follow at +4 and +8.
    if (kv::getU32(e + EventItem::kSteps) != 0) {
      item.steps = AiDArr::Restore(
          in.Data(kv::getI32(e + EventItem::kSteps + 4), kv::getI32(e + EventItem::kSteps + 8)),
          kStepSize);
      for (uint32_t s = 0; s < item.steps->count(); ++s)
        if (item.step(s) >= exprCount) EXC_THROW(ERR_INVDATA);
    }
  }
  return list;
}

}  // namespace

// --- events ----------------------------------------------------------------------------------

int32_t EventItem::value() const { return kv::getI32(head.data() + kValue); }
void EventItem::setValue(int32_t v) { kv::putI32(head.data() + kValue, v); }
int32_t EventItem::token() const { return kv::getI32(head.data() + kToken); }
void EventItem::setToken(int32_t t) { kv::putI32(head.data() + kToken, t); }
int16_t EventItem::condition() const { return kv::getI16(head.data() + kCondition); }
void EventItem::setCondition(int16_t index) { kv::putI16(head.data() + kCondition, index); }

uint16_t EventItem::step(uint32_t index) const {
  if (index >= stepCount()) EXC_THROW(ERR_PARAM);
  return kv::getU16(steps->At(index));
}

uint32_t EventItem::AddStep(uint16_t start) {
  // An event read back without a statement list gets one on its first step.
  if (!steps) steps = std::make_unique<AiDArr>(kStepSize, 5, 5);
  unsigned char e[kStepSize];
  kv::putU16(e, start);
  return steps->Append(e);
}

std::unique_ptr<EventItem> EventItemCreate() {
  return excGuard(EXC_HERE, "EventItemCreate", [] {
    auto item = std::make_unique<EventItem>();
    // -1 marks the event as having no condition yet, a value restoreEvents also accepts.
    item->setCondition(-1);
    item->steps = std::make_unique<AiDArr>(kStepSize, 5, 5);
    return item;
  });
}

void EventItemFree(std::unique_ptr<EventItem>& item) { item.reset(); }

// --- event lists -----------------------------------------------------------------------------

std::string EventData::name() const { return aiGetName(head.data() + kName, AI_NAME_SIZE); }

void EventData::setName(const char* name) { aiPutName(head.data() + kName, AI_NAME_SIZE, name); }

uint32_t EventData::AddString(const char* text) {
  // The table may have been dropped by EventDataClear, so it is made again on demand; the events
  // list below works the same way.
  if (!strings) strings = std::make_unique<AiStrings>(5, 5);
  return strings->Add(text);
}

uint32_t EventData::AddEvent(std::unique_ptr<EventItem> item) {
  if (!item) EXC_THROW(ERR_PARAM);
  if (!events) events = std::make_unique<AiList<EventItem>>(5, 5);
  // Moving leaves the caller's EventItem allocated but with a null steps pointer.
  return events->Append(std::move(*item));
}

std::unique_ptr<EventData> EventDataCreate(const char* name) {
  return excGuard(EXC_HERE, "EventDataCreate", [&] {
    auto list = std::make_unique<EventData>();
    kv::putI32(list->head.data() + EventData::kTotal, EventData::kHead);
    list->head[EventData::kState] = AI_STATE_LIVE;
    list->setName(name);
    list->strings = std::make_unique<AiStrings>(5, 5);
    list->events = std::make_unique<AiList<EventItem>>(5, 5);
    list->exprs.Init(10);
    return list;
  });
}

AiBlock EventDataPack(const EventData& list) {
  return excGuard(EXC_HERE, "EventDataPack", [&] {
    const std::vector<EventItem>* items = list.events ? &list.events->items : nullptr;
    size_t n = items != nullptr ? items->size() : 0;
    size_t data = 0;
    for (size_t i = 0; i < n; ++i)
      if ((*items)[i].steps) data += (*items)[i].steps->PackLen();
    size_t eventsLen = items != nullptr ? aiArrLen(EventItem::kSize, n) : 0;
    size_t stringsLen = list.strings ? list.strings->PackLen() : 0;
    // Capacity, not count, sets the size, so unused item slots are packed too and unpacking
    // rebuilds the same capacity.
    size_t exprLen = static_cast<size_t>(list.exprs.Capacity()) * kErcItemSize;
    AiPackedOut out(list.head, data + eventsLen + stringsLen + exprLen, EventData::kTotal,
                    EventData::kState);

    // Each event's statement list first, then the events that refer to them.
    std::vector<unsigned char> elems(n * EventItem::kSize);
    for (size_t i = 0; i < n; ++i) {
      const EventItem& item = (*items)[i];
      unsigned char* e = elems.data() + i * EventItem::kSize;
      std::memcpy(e, item.head.data(), EventItem::kSize);
      // The offset is taken before Take, so it points at the start of this statement array.
      int32_t offset = out.Offset();
      if (item.steps) item.steps->PackTo(out.Take(item.steps->PackLen()));
      aiPutSlot(e + EventItem::kSteps, item.steps != nullptr, offset,
                item.steps ? item.steps->PackLen() : 0);
    }
    int32_t offset = out.Offset();
    if (items != nullptr)
      aiArrWrite(list.events->head, EventItem::kSize, n, elems.data(), out.Take(eventsLen));
    out.Slot(EventData::kEvents, items != nullptr, offset, eventsLen);

    offset = out.Offset();
    if (list.strings) list.strings->PackTo(out.Take(stringsLen));
    out.Slot(EventData::kStrings, list.strings != nullptr, offset, stringsLen);

    offset = out.Offset();
    unsigned char* x = out.Take(exprLen);
    for (int32_t i = 0; i < list.exprs.Capacity(); ++i)
      std::memcpy(x + size_t(i) * kErcItemSize, list.exprs.Items()[i].b, kErcItemSize);
    kv::putI32(out.At(EventData::kExprCapacity), list.exprs.Capacity());
    kv::putI32(out.At(EventData::kExprCount), list.exprs.Count());
    kv::putU32(out.At(EventData::kExprItems), 0);
    kv::putI32(out.At(EventData::kExprOffset), offset);
    return out.Finish();
  });
}

std::unique_ptr<EventData> EventDataUnpack(const void* block, size_t length) {
  return excGuard(EXC_HERE, "EventDataUnpack", [&] {
    AiPackedIn in(block, length, EventData::kHead);
    const unsigned char* b = in.bytes();
    // The checked range runs from kStrings through the four bytes at kExprOffset, covering every
    // slot and expression word.
    auto list = aiLiveObject<EventData>(
        in, {{EventData::kStrings, EventData::kExprOffset + 4 - EventData::kStrings}});

    int32_t capacity = kv::getI32(b + EventData::kExprCapacity);
    int32_t count = kv::getI32(b + EventData::kExprCount);
    // The bound keeps capacity * kErcItemSize from overflowing int32 before in.Data checks it
    // against the block.
    if (capacity < 0 || capacity > INT32_MAX / kErcItemSize) EXC_THROW(ERR_INVDATA);
    list->exprs.Restore(in.Data(kv::getI32(b + EventData::kExprOffset), capacity * kErcItemSize),
                        count);

    list->strings = in.SlotPresent(EventData::kStrings)
                        ? AiStrings::Restore(in.Slot(EventData::kStrings))
                        : std::make_unique<AiStrings>(5, 5);
    // The item count read above bounds the events' indices, so the expressions are restored first.
    list->events = in.SlotPresent(EventData::kEvents) ? restoreEvents(in, count)
                                                      : std::make_unique<AiList<EventItem>>(5, 5);
    return list;
  });
}

void EventDataClear(EventData& list) {
  // The head and name stay; strings and events become null until AddString or AddEvent make them
  // again.
  list.events.reset();
  list.strings.reset();
  list.exprs.Clear();
}

void EventDataFree(std::unique_ptr<EventData>& list) { list.reset(); }

void aiPutEvents(AiPackedOut& out, size_t at, std::span<const unsigned char> packed, bool present) {
  int32_t offset;
  // Put appends the packed list and returns its offset; the triple sits at at, at + 4 and at + 8.
  out.Put(packed, &offset);
  kv::putI32(out.At(at), offset);
  kv::putI32(out.At(at + 4), static_cast<int32_t>(packed.size()));
  kv::putU32(out.At(at + 8), present ? 1 : 0);
}

std::unique_ptr<EventData> aiGetEvents(const AiPackedIn& in, size_t at) {
  std::span<const unsigned char> list =
      in.Data(kv::getI32(in.bytes() + at), kv::getI32(in.bytes() + at + 4));
  // The embedded list's own unpack does the checking, so a fault inside it is raised through the
  // owner's unpack.
  return EventDataUnpack(list.data(), list.size());
}
