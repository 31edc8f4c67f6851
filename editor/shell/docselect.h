// The entries of the document-selector bar: each shows a document's file name (the name without
// its folder and extension) and keeps the document's full path. An entry is found by its stored
// path first, by its name (letter case ignored) only when no entry stores the path, so that two
// missions of one name in two folders, or "map" and "map2", never take each other's place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class DocSelectList {
 public:
  struct Item {
    std::string text;
    std::string path;
  };

  // The name shown for a path: after the last '/' or '\', without the last extension.
  static std::string FileTitle(std::string_view path);

  // Adds an entry for the path and selects it; returns its index.
  int Add(const std::string& path);
  // The entry storing the path, else the first whose name equals the path's file name; -1 when
  // none.
  int Find(const std::string& path) const;
  // Removes Find(path), clearing the selection when it was that entry; the index removed or -1.
  int Remove(const std::string& path);
  // Selects Find(path); with no entry nothing changes. The index or -1.
  int Select(const std::string& path);

  int Selection() const { return selection_; }
  // The selected entry's path; empty without a selection.
  std::string SelectedPath() const;
  const std::vector<Item>& Items() const { return items_; }

 private:
  std::vector<Item> items_;
  int selection_ = -1;
};
