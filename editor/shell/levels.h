// The rules of the main frame's level and layer sliders: the limits each placing tool sets, and
// which values the sliders take. Level and layer together never exceed 5.
#pragma once

struct SliderLimits {
  int layerMin = 0, layerMax = 0, levelMin = 0, levelMax = 0;
  bool operator==(const SliderLimits&) const = default;
};

// The limits a placing tool sets (class code and subtype of its template record); false when the
// tool leaves the limits as they are (a contour or stone tool of another subtype).
bool ToolSliderLimits(int classCode, int subtype, SliderLimits* limits);

// Limits after a reset of the tool: both sliders 0..5.
inline SliderLimits FullSliderLimits() { return {0, 5, 0, 5}; }

// A level is taken when the sum stays below 6 and the limits allow it; a layer only needs the sum.
inline bool LevelAccepted(const SliderLimits& l, int level, int layer) {
  return level + layer < 6 && level >= l.levelMin && level <= l.levelMax;
}
inline bool LayerAccepted(int layer, int level) { return level + layer < 6; }
