// The lists of a mission's task and briefing managers: each a DArr of fixed-size commands stored
// as the M_DAR record of its name. The managers share the bookkeeping here; a save writes every
// list under its name, so no name may be taken twice among the M_DAR records a save writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/tbl/darr.h"

class cRdb32;
class IMissionDoc;

struct NamedList {
  DArrPtr items;
  std::string name;  // the record name
};

// M_DAR names that no task or briefing list may take: the play list's and the objectives'.
inline constexpr char TASK_PLAY_NAME[] = "TASKPLAY";
inline constexpr char OBJECTIVES_INDEX_NAME[] = "1OBJECTIVES";

class CManagerLists {
 public:
  CManagerLists(const CManagerLists&) = delete;
  CManagerLists& operator=(const CManagerLists&) = delete;

  // The first list of that name (exact, case-sensitive), or null.
  NamedList* FindList(std::string_view name) const;
  // Removes and frees the list when it is one of these (pointer identity) and marks the
  // document modified; anything else changes nothing.
  void DeleteList(NamedList* list);
  const std::vector<std::unique_ptr<NamedList>>& Lists() const { return lists_; }

  // The other manager, whose names a new list may not take either.
  void SetPeer(const CManagerLists* peer) { peer_ = peer; }
  // Whether a save would write another M_DAR record of that name: a list of either manager, the
  // play list's name or the objectives' index name.
  bool NameTaken(std::string_view name) const;

 protected:
  CManagerLists(uint32_t elemSize, const char* module) : elemSize_(elemSize), module_(module) {}
  ~CManagerLists() = default;

  // A new list (of `items`, or empty), appended; the document is marked modified. Null, after
  // error 50 with the text of `labelId`, when the name is taken; null when memory runs out.
  NamedList* addList(const char* name, DArrPtr items, int labelId);
  // An empty list of this manager's element size.
  DArrPtr newItems() const;
  // Stores every list (after `first`, when given) with pack method 1: 1, or 0 when a raise was
  // caught (the rest is then not written).
  int saveLists(cRdb32* db, const NamedList* first);
  void modified();

  IMissionDoc* doc_ = nullptr;
  std::vector<std::unique_ptr<NamedList>> lists_;
  const uint32_t elemSize_;
  const char* module_;
  const CManagerLists* peer_ = nullptr;
};

// The mission's task lists: the play list "TASKPLAY" and any number of named lists, all of
// 80-byte task commands.
class CManagerTask : public CManagerLists {
 public:
  CManagerTask();

  // Remembers the document; with a database, takes "TASKPLAY" as the play list (80-byte elements
  // only; another size is logged and left) and every other M_DAR record of 80-byte elements as a
  // named list, in the database's order ("1OBJECTIVES" is logged and left). 1, or 0 when a raise
  // was caught.
  int Load(IMissionDoc* doc, cRdb32* db);
  // The play list, made (of `items`, or empty) when there is none; marks the document modified.
  NamedList* SetTaskPlay(const char* name, DArrPtr items);
  // A named list; error 50 (text: string 28077) and null when the name is taken.
  NamedList* AddList(const char* name, DArrPtr items);
  // Frees the play list when `list` is it and marks the document modified.
  void DeleteTaskPlay(NamedList* list);
  NamedList* TaskPlay() const { return play_.get(); }
  // The play list, then every named list: 1, or 0 when a raise was caught.
  int Save(cRdb32* db);
  // Tells the main frame of the play list (TreeAdd67), then of each named list (TreeAdd66).
  void AnnounceItems();

 private:
  std::unique_ptr<NamedList> play_;
};

// The mission's briefing lists, of 42-byte briefing commands.
class CManagerBrief : public CManagerLists {
 public:
  CManagerBrief();

  // Remembers the document; with a database, takes every M_DAR record of 42-byte elements as a
  // list in the database's order ("TASKPLAY" and "1OBJECTIVES" are logged and left). 1, or 0
  // when a raise was caught.
  int Load(IMissionDoc* doc, cRdb32* db);
  // Error 50 (text: string 28428) and null when the name is taken.
  NamedList* AddList(const char* name, DArrPtr items);
  int Save(cRdb32* db);
  // Tells the main frame of each list (TreeAdd68).
  void AnnounceItems();
};
