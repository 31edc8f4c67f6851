/*
 * Maps a tool's class code and subtype to slider limits; each braced value follows the
 * SliderLimits order: layer min, layer max, level min, level max.
 */
#include "editor/shell/levels.h"

bool ToolSliderLimits(int classCode, int subtype, SliderLimits* limits) {
  switch (classCode) {
    case 3001:  // contour
      // For example, subtype 1045 lets the layer run 1..2 and the level 0..4.
      if (subtype == 1045) *limits = {1, 2, 0, 4};
      else if (subtype == 1046) *limits = {1, 4, 0, 0};
      else if (subtype == 1047 || subtype == 1048) *limits = {0, 0, 0, 0};
      else return false;
      return true;
    case 3002: *limits = {0, 0, 0, 5}; return true;  // start point
    case 3003: *limits = {0, 5, 0, 5}; return true;  // eraser
    case 3004:                                      // stone
      if (subtype == 1040) *limits = {1, 2, 0, 5};
      else if (subtype == 1041) *limits = {1, 2, 0, 0};
      else return false;
      return true;
    case 3005: *limits = {0, 0, 0, 5}; return true;  // selection frame
    case 3006: *limits = {1, 1, 0, 0}; return true;  // crack
    case 3007: *limits = {0, 0, 0, 0}; return true;  // texture
    case 3008: *limits = {1, 2, 0, 0}; return true;  // contour 2 x 2
    // Only a contour or stone of another subtype returns false and leaves *limits as it was; any
    // unlisted class code gets the start point's limits.
    default: *limits = {0, 0, 0, 5}; return true;
  }
}
