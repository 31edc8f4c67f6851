// The workspace file (.wrs) and the workspace document. The file holds the tree of folders,
// AI-script items and mission file entries below the workspace root; a mission's categories are
// not stored, they are rebuilt when it opens.
//
// Layout (little-endian): the tag "#223#543" as an archive string, u32 12, u32 item count n, then
// n items in depth-first pre-order: u32 parent handle, u32 own handle, u32 type (2 folder, 3
// AI-script file, 4 mission file entry), the name as an archive string, u32 data length, the
// data (a script's compile targets). Archive strings: the length in one byte when below 255,
// else 0xFF and a u16 when below 0xFFFE, else 0xFF, 0xFFFF and a u32; then the bytes without a
// terminator. A reader also takes 0xFF 0xFFFE followed by a length of the same form and 16-bit
// characters (kept as UTF-8). Handles only identify items inside one file: the writer numbers
// the root 1 and the items 2, 3, ... in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editor/doc/wsshell.h"

// One stored tree item.
struct CSaveItem {
  uint32_t parent = 0;
  uint32_t handle = 0;
  uint32_t type = 0;
  std::string name;
  std::vector<unsigned char> data;
  bool operator==(const CSaveItem&) const = default;
};

inline constexpr char WS_FILE_TAG[] = "#223#543";
constexpr uint32_t WS_FILE_VALUE = 12;

// The file's bytes for the items.
std::vector<unsigned char> WsFileWrite(const std::vector<CSaveItem>& items);
// The file's bytes for the items of a tree (none without a root).
std::vector<unsigned char> WsFileWrite(const CWorkspaceTree& tree);
// Reads a file: 0 with the items (none when the tag differs), or -5 when the file ends inside an
// item or a count, length or string runs past its end; `items` is then left empty.
int WsFileRead(std::span<const unsigned char> bytes, std::vector<CSaveItem>& items);

// The workspace document: the file's items while it is open, and the tree attached to it.
class CWorkspaceDoc : public IWsProject {
 public:
  CWorkspaceDoc() = default;
  ~CWorkspaceDoc() override = default;

  std::string Path() const override { return path_; }
  bool IsModified() const override { return modified_; }
  // A change of the flag refreshes the root's title.
  void SetModifiedFlag(bool modified) override;
  // Asks every open mission and script document of the workspace, then the workspace itself.
  bool SaveModified() override;
  // Forgets the project, closes the open script and mission documents of the workspace.
  void OnCloseDocument() override;

  // Reads the file (an error is shown with its path): true, and the main frame is told that the
  // project changed, which has the tree rebuilt from the items.
  bool OnOpenDocument(const std::string& path);
  // Saves every open mission and script document of the workspace, then writes the file whole.
  // False (the file unwritten) when one of them failed or the write failed (shown).
  bool OnSaveDocument(const std::string& path);
  void AttachTree(CWorkspaceTree* tree);
  CWorkspaceTree* Tree() const { return tree_; }
  // Whether a loaded item's name is the path, bytes compared.
  bool HasItemNamed(std::string_view path) const;
  // The tree from the loaded items.
  void RebuildTree();
  const std::vector<CSaveItem>& Items() const { return items_; }

 protected:
  // The window program's own save question for the workspace file; without a window it lets the
  // workspace close.
  virtual bool AskSave() { return true; }

 private:
  std::vector<IMission*> listedMissions() const;
  std::vector<CEditTxtDoc*> listedScripts() const;

  std::string path_;
  bool modified_ = false;
  CWorkspaceTree* tree_ = nullptr;
  std::vector<CSaveItem> items_;
};
