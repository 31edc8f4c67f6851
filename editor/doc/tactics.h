// The tactics of a strategy, as the workspace tree adds and removes them: the strategy's tactic
// list (its first array slot) with its iteration cursor. The objects are written when the
// mission saves its strategies.
#pragma once

#include <cstdint>

struct PlrData;
struct TactData;

struct CTactManager {
  // A new tactic appended to the strategy's list; a raise frees it and is raised again.
  static TactData* CreateTactic(PlrData* strategy, const char* name, int32_t id, int32_t value);
  // Takes the tactic out of the list (when Find finds it) and frees it.
  static void DeleteTactic(PlrData* strategy, const TactData* tactic);
  // Iteration: back to the start, the next tactic (null at the end or at an entry without one),
  // the cursor (-1 without a list), and the index at which iteration from the start meets the
  // tactic (-1 when it stops first).
  static void ResetTacticIter(PlrData* strategy);
  static TactData* NextTactic(PlrData* strategy);
  static int GetTacticIterPos(const PlrData* strategy);
  static int FindTacticIndex(PlrData* strategy, const TactData* tactic);
};
