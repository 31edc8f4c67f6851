/*
 * Places the box with one correction per edge: for client width 100, a box of width 30 at x 90
 * moves to x 70.
 */
#include "editor/shell/hint.h"

HintRect PlaceHint(int textWidth, int textHeight, int cursorX, int cursorY, int cursorHeight,
                   int clientWidth, int clientHeight) {
  HintRect r{cursorX, cursorY + cursorHeight, textWidth + 10, textHeight + 4};
  if (r.x + r.width > clientWidth) r.x = clientWidth - r.width;
  if (r.y + r.height > clientHeight) r.y = cursorY - r.height;
  return r;
}
