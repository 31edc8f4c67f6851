// The compile targets of an AI-script text: the AI items of open missions or of the AI database
// that "compile and apply" puts the compiled object in place of, their stored form in the
// script's workspace item, the compile over every target, and the picking of targets over the
// workspace tree. CEditTxtDoc is the AI-script text document without its window.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/doc/wstree.h"

class CAiManager;

// A target in memory.
struct AiTarget {
  uint8_t key = 0;         // the key the strategy must have (an AI-database kind 1..3)
  uint8_t player = 0;      // player slot 0..7, 255 none
  void* object = nullptr;  // the target's strategy or arbiter; null for a player without one
  int32_t itemType = 0;    // 4 mission (its arbiter), 11 computer player, 54 strategy,
                           // 36 AI-database kind, 80 AI-database item
  IMission* mission = nullptr;  // null for the AI database
  bool operator==(const AiTarget&) const = default;
};

// The stored target: 270 bytes {u8 key, u8 player, i32 position (item type 54: the strategy's
// index in its player's list, else 0), i32 item type, char[260] the mission's path}. A script
// item keeps them as a packed array (28-byte head, then the records).
constexpr size_t AI_TARGET_REC_SIZE = 270;
constexpr size_t AI_TARGET_PATH = 10;
constexpr size_t AI_TARGET_PATH_SIZE = 260;
static_assert(AI_TARGET_PATH + AI_TARGET_PATH_SIZE == AI_TARGET_REC_SIZE);

struct AiTargetRec {
  uint8_t key = 0;
  uint8_t player = 0;
  int32_t position = 0;
  int32_t itemType = 0;
  std::string path;  // at most 259 bytes are kept
  bool operator==(const AiTargetRec&) const = default;
};
void AiTargetRecWrite(const AiTargetRec& rec, unsigned char* out);
AiTargetRec AiTargetRecRead(const unsigned char* in);
// The packed array of records.
std::vector<unsigned char> AiTargetsPack(const std::vector<AiTargetRec>& recs);
// The records of a packed array: empty unless its element size is 270 and it holds exactly its
// count of records.
std::vector<AiTargetRec> AiTargetsUnpack(const unsigned char* blob, size_t length);

class CEditTxtDoc {
 public:
  // The script at `path`; `tree` is the main frame's workspace tree.
  CEditTxtDoc(std::string path, CWorkspaceTree* tree);
  virtual ~CEditTxtDoc();
  CEditTxtDoc(const CEditTxtDoc&) = delete;
  CEditTxtDoc& operator=(const CEditTxtDoc&) = delete;

  const std::string& Path() const { return path_; }
  // The workspace item whose record keeps the targets, and its tree.
  void Bind(WsItemData* item, CWorkspaceTree* tree);
  WsItemData* Item() const { return item_; }

  // Whether a text compile runs in this process (one at a time).
  static bool CompileRunning();

  // The targets stored in the workspace item: those of open missions, whose players exist; a
  // strategy no longer in its list becomes its player.
  std::vector<AiTarget> LoadTargets() const;
  // Stores the targets in the workspace item (nothing without one).
  void StoreTargets(const std::vector<AiTarget>& targets);
  // The item-picking dialog over the targets: true on OK, with the chosen ones in `targets`.
  bool PickTargets(std::vector<AiTarget>& targets);
  // Compiles the file once (apply 0: the user is told what it compiles to) or for each target
  // (apply 1: the result takes the target's place). 1 when any compile succeeded.
  int CompileFile(const std::string& path, bool apply);
  // Command "targets": picks and stores the targets; the project is marked modified.
  void OnPickItems();

  // The window program's document: the compile of its text (1 apply), its save question, its
  // save and its closing.
  virtual void Compile(bool apply) { CompileFile(path_, apply); }
  virtual bool SaveModified() { return true; }
  virtual bool OnSaveDocument() { return true; }
  virtual void OnCloseDocument();

 protected:
  // Moves the caret to the error (line and column of the compiler's error record).
  virtual void GotoError(int line, int column) { (void)line; (void)column; }
  virtual bool HasFrame() const { return false; }

 private:
  bool aiDbProject() const;
  std::string path_;
  CWorkspaceTree* tree_;
  WsItemData* item_ = nullptr;
};

// The item-picking dialog without its window: the tree it shows (filled by FillPickTree), the
// check boxes, and the targets the checked items make.
class CPickItems {
 public:
  explicit CPickItems(const CWorkspaceTree& source);
  CWorkspaceTree& Tree() { return tree_; }
  bool AiDb() const { return aiDb_; }
  bool Checked(WsItem item) const;
  void SetChecked(WsItem item, bool checked);
  // Checks the first item (depth first) that each target names.
  void CheckTargets(const std::vector<AiTarget>& targets);
  // OK: a target for each checked top-level item, then for each checked item below it.
  std::vector<AiTarget> Collect() const;

 private:
  WsItem find(WsItem start, const AiTarget& t) const;
  void collect(WsItem item, std::vector<AiTarget>& out) const;
  CWorkspaceTree tree_;
  bool aiDb_;
  std::vector<WsItem> checked_;
};
