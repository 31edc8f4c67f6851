// Unpacks arbitrary bytes as an AI object: byte 0 picks the kind (0 fleet, 1 tactic, 2 event list,
// 3 strategy, 4 arbiter; taken modulo 5), the rest is the packed block. A refused block raises -5.
// What is accepted packs again; that record unpacks, and packs to the same bytes; clearing the
// object leaves one that still packs.
//
// Seeds: objects made by the packers (empty and filled fleets, a tactic with fleets, event lists
// with events, statement lists, strings and items, strategies with tactics, arbiters), and the
// same with a fleet count of 0 over stored entries, an external tactic entry, a fleet of size 0
// and a capacity far above the count.
#include <cstdint>
#include <cstdlib>

#include "ai/ai_obj.h"
#include "lib/exc/exc.h"

namespace {

template <class T, class Unpack, class Pack>
void roundTrip(const uint8_t* data, size_t size, Unpack unpack, Pack pack) {
  std::unique_ptr<T> obj;
  int code = excRun([&] { obj = unpack(data, size); });
  if (code != 0) {
    if (code != ERR_INVDATA || obj) std::abort();
    return;
  }
  if (!obj) std::abort();
  AiBlock first, second;
  if (excRun([&] {
        first = pack(*obj);
        auto again = unpack(first.data(), first.size());
        second = pack(*again);
      }) != 0 ||
      first != second)
    std::abort();
}

AiBlock packPlr(PlrData& p) {
  AiBlock b = PlrDataPack(p, EventDataPack(*p.events));
  PlrDataClear(p);
  PlrDataPack(p, EventDataPack(*p.events));
  return b;
}

AiBlock packBoss(BossData& a) {
  AiBlock b = BossDataPack(a, EventDataPack(*a.events));
  EventDataClear(*a.events);
  BossDataPack(a, EventDataPack(*a.events));
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* b = data + 1;
  size_t n = size - 1;
  switch (data[0] % 5) {
    case 0:
      roundTrip<FltData>(b, n, FltDataUnpack, [](FltData& f) {
        AiBlock p = FltDataPack(f);
        FltDataClear(f);
        FltDataPack(f);
        return p;
      });
      break;
    case 1:
      roundTrip<TactData>(b, n, TactDataUnpack, [](TactData& t) {
        AiBlock p = TactDataPack(t);
        TactDataClear(t);
        TactDataPack(t);
        return p;
      });
      break;
    case 2:
      roundTrip<EventData>(b, n, EventDataUnpack, [](EventData& e) {
        AiBlock p = EventDataPack(e);
        EventDataClear(e);
        EventDataPack(e);
        return p;
      });
      break;
    case 3:
      roundTrip<PlrData>(b, n, PlrDataUnpack, packPlr);
      break;
    case 4:
      roundTrip<BossData>(b, n, BossDataUnpack, packBoss);
      break;
  }
  return 0;
}
