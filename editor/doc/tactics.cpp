/*
 * Adds, removes and walks a strategy's tactics through one cursor kept in the list's head:
 * ResetTacticIter sets it to 0, NextTactic returns the entry at it and advances it, and
 * GetTacticIterPos reads it. FindTacticIndex, and so DeleteTactic, moves that shared cursor, so
 * any walk in progress loses its place.
 */
#include "editor/doc/tactics.h"

#include "ai/ai_obj.h"
#include "lib/exc/exc.h"

TactData* CTactManager::CreateTactic(PlrData* strategy, const char* name, int32_t id,
                                     int32_t value) {
  // Until AddTactic takes it, the unique_ptr frees the new tactic if anything raises.
  return excGuard(EXC_HERE, "TactManager", [&]() -> TactData* {
    if (strategy == nullptr) EXC_THROW(ERR_PARAM);
    std::unique_ptr<TactData> t = TactDataCreate(name, id, value);
    TactData* raw = t.get();
    strategy->AddTactic(std::move(t));
    return raw;
  });
}

void CTactManager::DeleteTactic(PlrData* strategy, const TactData* tactic) {
  const int index = FindTacticIndex(strategy, tactic);
  // Not found, no strategy or no list: the list is left unchanged.
  if (index < 0) return;
  // The entry owns the tactic: taking it out frees it.
  auto& items = strategy->tactics->items;
  items.erase(items.begin() + index);
}

void CTactManager::ResetTacticIter(PlrData* strategy) {
  if (strategy != nullptr && strategy->tactics) strategy->tactics->head.cursor = 0;
}

TactData* CTactManager::NextTactic(PlrData* strategy) {
  if (strategy == nullptr || !strategy->tactics) return nullptr;
  auto& l = *strategy->tactics;
  if (l.head.cursor >= l.items.size()) return nullptr;
  return l.items[l.head.cursor++].tactic.get();
}

int CTactManager::GetTacticIterPos(const PlrData* strategy) {
  if (strategy == nullptr || !strategy->tactics) return -1;
  return static_cast<int>(strategy->tactics->head.cursor);
}

int CTactManager::FindTacticIndex(PlrData* strategy, const TactData* tactic) {
  ResetTacticIter(strategy);
  while (TactData* t = NextTactic(strategy))
    if (t == tactic) return GetTacticIterPos(strategy) - 1;
  return -1;
}
