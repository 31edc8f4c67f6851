// The items of a workspace tree model by type, for the window tests that look at the tree bar.
#pragma once

#include <vector>

#include "editor/doc/wstree.h"

namespace kvedtest {

// Every item of the type below `from`, depth first.
inline std::vector<WsItem> FindAllItems(const CWorkspaceTree& model, int type, WsItem from = WS_NONE) {
  std::vector<WsItem> out;
  for (WsItem c : model.Children(from)) {
    if (model.Type(c) == type) out.push_back(c);
    const std::vector<WsItem> below = FindAllItems(model, type, c);
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

}  // namespace kvedtest
