// Where the mission view's hint window goes: below the cursor, kept inside the view.
#pragma once

struct HintRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const HintRect&) const = default;
};

// The hint of a text measured textWidth x textHeight, for the cursor at (cursorX, cursorY) of a
// client area clientWidth x clientHeight: text + 10 by text + 4, its corner at the cursor moved
// down by the cursor's height. Leaving the client area at the right it ends at the right edge;
// leaving it at the bottom it stands above the cursor, its bottom at the cursor's y.
HintRect PlaceHint(int textWidth, int textHeight, int cursorX, int cursorY, int cursorHeight,
                   int clientWidth, int clientHeight);
