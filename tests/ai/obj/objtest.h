// Objects the AI object tests build, and small helpers over packed blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "ai/ai_obj.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace objtest {

// The code a call raises (0 when none) and the result it gave.
template <class F>
int codeOf(F&& f) {
  return excRun(std::forward<F>(f));
}

inline int32_t i32(const AiBlock& b, size_t at) { return kv::getI32(b.data() + at); }
inline int16_t i16(const AiBlock& b, size_t at) { return kv::getI16(b.data() + at); }
inline uint32_t u32(const AiBlock& b, size_t at) { return kv::getU32(b.data() + at); }
inline void put32(AiBlock& b, size_t at, uint32_t v) { kv::putU32(b.data() + at, v); }
inline void put16(AiBlock& b, size_t at, uint16_t v) { kv::putU16(b.data() + at, v); }

// A fleet with entries in each of its arrays and some orders given.
inline std::unique_ptr<FltData> makeFleet(const char* name, int32_t id) {
  auto f = FltDataCreate(name, id, 7, 8, 9);
  const int32_t staff[] = {1, 2, 3, 4, 5, 6, 7, 8};
  f->PutInStaff(staff, "Hunter");
  const int32_t point[] = {10, 20, 30, 40, 2, 3, 4, 5};
  f->SetPatrolPoint(point);
  f->SetPatrolPoint(point);
  const int32_t zone[] = {1, 2, 3, 7, 7, 5};
  f->SetZone(zone);
  const int32_t raid[] = {1, 1000, 2, 3, 4, 5, 6};
  f->SetOrder(FltOrder::Raid, raid);
  const int32_t build[] = {2, 77};
  f->SetOrder(FltOrder::Build, build);
  return f;
}

// An event list with two events, statement lists, strings and expression items.
inline void fillEvents(EventData& e) {
  e.AddString("first text");
  e.AddString("");
  e.AddString(nullptr);
  for (int ev = 0; ev < 2; ++ev) {
    auto item = EventItemCreate();
    item->setValue(-1 - ev);
    item->setToken(1110 + ev);
    item->setCondition(static_cast<int16_t>(e.exprs.Append(ErcItem::ofInt(ERC_EV_INT, ev))));
    e.exprs.Append(ErcItem::ofPair(ERC_EV_STMT, 1110, 1));
    for (int s = 0; s < 3; ++s) {
      item->AddStep(static_cast<uint16_t>(e.exprs.Append(ErcItem::ofInt(ERC_EV_STR, s))));
      e.exprs.Append(ErcItem::ofPair(ERC_EV_STMT, 1300, 1));
    }
    e.AddEvent(std::move(item));
  }
}

// A strategy with two tactics (one with two fleets, one with none) and a filled event list.
inline std::unique_ptr<PlrData> makeStrategy(const char* name = "Northern push") {
  auto p = PlrDataCreate(name, 2, "North", 5);
  p->SetMainEnemy(1, 300);
  p->SetOffensiveStroke(1, 2, 3, 4, 5);
  auto t = TactDataCreate("Pincer", 1, 12);
  t->AddFleet(makeFleet("Left arm", 1));
  t->AddFleet(makeFleet("Right arm", 2));
  p->AddTactic(std::move(t));
  p->AddTactic(TactDataCreate("Wait", 3, 0));
  fillEvents(*p->events);
  return p;
}

inline AiBlock packStrategy(const PlrData& p) { return PlrDataPack(p, EventDataPack(*p.events)); }
inline AiBlock packArbiter(const BossData& a) { return BossDataPack(a, EventDataPack(*a.events)); }

}  // namespace objtest
