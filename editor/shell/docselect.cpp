/*
 * Keeps the entries in the order they were added, with one selection index that Add, Remove and
 * Select keep pointing at the same entry.
 */
#include "editor/shell/docselect.h"

#include "lib/str/lexcmp.h"

std::string DocSelectList::FileTitle(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // The `dot > 0` test keeps a name that only starts with a dot whole: ".cfg" stays ".cfg", while
  // "a/map.v2.nvd" gives "map.v2".
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

int DocSelectList::Add(const std::string& path) {
  // No existing entry is checked, so adding a path twice gives two entries and Find returns the
  // first of them.
  items_.push_back({FileTitle(path), path});
  selection_ = static_cast<int>(items_.size()) - 1;
  return selection_;
}

int DocSelectList::Find(const std::string& path) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].path == path) return static_cast<int>(i);
  const std::string title = FileTitle(path);
  for (size_t i = 0; i < items_.size(); ++i)
    if (lexCmpNoCase(items_[i].text.c_str(), title.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

int DocSelectList::Remove(const std::string& path) {
  const int i = Find(path);
  if (i < 0) return -1;
  if (selection_ == i) selection_ = -1;
  else if (selection_ > i) --selection_;
  items_.erase(items_.begin() + i);
  return i;
}

int DocSelectList::Select(const std::string& path) {
  const int i = Find(path);
  if (i >= 0) selection_ = i;
  return i;
}

std::string DocSelectList::SelectedPath() const {
  return selection_ >= 0 ? items_[static_cast<size_t>(selection_)].path : std::string();
}
