/*
 * Applies slider values under the sum and limit rules and tells the view through guarded
 * callbacks; choosing or ending a tool replaces the limits, then clamps both sliders.
 */
#include "editor/shell/levelbar.h"

#include "lib/exc/exc.h"

namespace {

// A notice to the view runs in a guarded frame of its own: its failure is not the bar's.
void notifyView(const std::function<void(int)>& fn, int value) {
  if (!fn) return;
  // The handler returns 0, so a raise in the view's callback is swallowed and the setter still
  // returns true.
  excGuardWith(
      [&] {
        fn(value);
        return 0;
      },
      [](int) { return 0; });
}

}  // namespace

bool CLevelSliders::SetLevel(int value, bool notify) {
  if (value + layer_ >= 6 || value < limits_.levelMin || value > limits_.levelMax) return false;
  level_ = value;
  if (notify) notifyView(onLevelChanged, value);
  return true;
}

bool CLevelSliders::SetLayer(int value, bool notify) {
  // No limit check here, only the sum; ClampSliders is what brings the layer inside the tool's
  // range.
  if (level_ + value >= 6) return false;
  layer_ = value;
  if (notify) notifyView(onLayerChanged, value);
  return true;
}

void CLevelSliders::ClampSliders() {
  // The level is clamped first, so the layer's sum test uses the level already moved.
  if (level_ > limits_.levelMax) {
    SetLevel(limits_.levelMax, true);
  } else if (level_ < limits_.levelMin) {
    SetLevel(limits_.levelMin, true);
  }
  if (layer_ > limits_.layerMax) {
    SetLayer(limits_.layerMax, true);
  } else if (layer_ < limits_.layerMin) {
    SetLayer(limits_.layerMin, true);
  }
}

void CLevelSliders::SelectTool(int classCode, int subtype) {
  SliderLimits l;
  // When the tool sets no limits, the old limits stay, but the clamp still runs.
  if (ToolSliderLimits(classCode, subtype, &l)) limits_ = l;
  ClampSliders();
}

void CLevelSliders::ResetTool() {
  limits_ = FullSliderLimits();
  ClampSliders();
}
