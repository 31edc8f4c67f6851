// The main frame's level bar as rules without a window: the level and layer sliders with the
// limits each placing tool sets. Level and layer together never exceed 5; a refused value changes
// nothing. The bar tells the active mission view of each change it is asked to notify.
#pragma once

#include <functional>

#include "editor/shell/levels.h"

class CLevelSliders {
 public:
  // Called for a notified change while there is an active mission view (empty: there is none).
  // A raise inside is swallowed: the bar goes on.
  std::function<void(int level)> onLevelChanged;
  std::function<void(int layer)> onLayerChanged;

  int GetLevel() const { return level_; }
  int GetLayer() const { return layer_; }
  const SliderLimits& Limits() const { return limits_; }

  // Refused when level + layer would be 6 or more, or the level lies outside the tool's limits.
  bool SetLevel(int value, bool notify);
  // Refused only when level + layer would be 6 or more.
  bool SetLayer(int value, bool notify);
  // Moves each slider that lies outside its limits to the nearer limit, level first (notified).
  void ClampSliders();
  // A placing tool was chosen: its limits (when it sets any), then the clamp.
  void SelectTool(int classCode, int subtype);
  // The tool ended: both ranges 0..5, then the clamp.
  void ResetTool();

 private:
  int level_ = 0;
  int layer_ = 0;
  SliderLimits limits_;  // all 0 until the first tool or reset
};
