// What the workspace tree's source files share.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "editor/doc/wstree.h"

// Whether items of the type hand a default record to the placing tools.
bool WsIsTemplate(int type);

// The first item, depth first, from `start` on through its following siblings, whose record
// matches.
template <class Match>
WsItem WsFindFrom(const CWorkspaceTree& t, WsItem start, Match&& match) {
  if (!t.Exists(start)) return WS_NONE;
  const std::vector<WsItem>& sibs = t.Children(t.Parent(start));
  for (auto it = std::find(sibs.begin(), sibs.end(), start); it != sibs.end(); ++it) {
    if (match(t.GetItemData(*it))) return *it;
    const std::vector<WsItem>& kids = t.Children(*it);
    if (!kids.empty())
      if (WsItem f = WsFindFrom(t, kids.front(), match)) return f;
  }
  return WS_NONE;
}
