// One part of a multi-part sprite frame: a sprite drawn at an offset with a z code. Part tables
// hold frame after frame, each frame the same number of parts; a part without sprite ends its
// frame's parts early. A z code >= 0 is drawn with the item, a negative one makes the part a child
// item at z = -code.
#pragma once

#include <cstdint>

struct RleSprite;

struct RlePart {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  const RleSprite* sprite = nullptr;
};
