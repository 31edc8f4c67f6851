/*
 * Implements the scripted shell's dialogs and the recording frame sink, and builds small AI script
 * texts. Each shell call first appends a "<call> <argument>" line to `calls`, then answers from a
 * queue or a callback the test set; an empty queue or unset callback means cancel or null. Each
 * tree message appends a line to `sent` and is relayed to `tree` only when one is attached, so a
 * test can check both the wording and what the tree model did with it.
 */
#include "tests/editor/support/missionfake.h"

#include "ai/ai_obj.h"
#include "editor/doc/aitargets.h"

namespace kvtest {

namespace {

// Moves the front answer into `out`. On an empty queue it returns false and leaves `out`
// untouched, which the dialogs report as cancelled.
bool take(std::deque<std::string>& q, std::string& out) {
  if (q.empty()) return false;
  out = q.front();
  q.pop_front();
  return true;
}

}  // namespace

bool FakeShell::ItemName(int titleId, std::string& name) {
  calls.push_back("name " + std::to_string(titleId));
  return take(names, name);
}

bool FakeShell::FolderName(bool isNew, std::string& name) {
  // For an existing folder the recorded line carries the name as passed in, before `take`
  // overwrites it with the scripted answer.
  calls.push_back(isNew ? "folder new" : "folder " + name);
  return take(names, name);
}

void FakeShell::PathInfo(const std::string& path, int captionId) {
  calls.push_back("path " + path + " " + std::to_string(captionId));
}

std::vector<std::string> FakeShell::ChooseFiles(const std::string& filter,
                                                const std::string&) {
  calls.push_back("files " + filter);
  // No scripted answer left gives an empty list, as a cancelled file dialog would.
  if (files.empty()) return {};
  std::vector<std::string> f = files.front();
  files.pop_front();
  return f;
}

void FakeShell::ItemListDialog(IMission*, NamedList* list, int mode) {
  calls.push_back("itemlist " + std::to_string(mode) + " " + (list ? list->name : ""));
}

void FakeShell::ReplacePlayer(int player, int side) {
  calls.push_back("player " + std::to_string(player) + " " + std::to_string(side));
}

bool FakeShell::PickItems(CPickItems& p) {
  calls.push_back("pick");
  // An unset `pick` stands for Cancel; otherwise it edits the picker and the dialog reports OK.
  if (!pick) return false;
  pick(p);
  return true;
}

bool FakeShell::NewFile(int kindMask) {
  calls.push_back("newfile " + std::to_string(kindMask));
  return true;
}

IMission* FakeShell::OpenMission(const std::string& path) {
  calls.push_back("open " + path);
  // Without `openMission` the open fails and yields null.
  return openMission ? openMission(path) : nullptr;
}

CEditTxtDoc* FakeShell::OpenScript(const std::string& path) {
  calls.push_back("script " + path);
  return nullptr;
}

// `m` is dereferenced for its path, so it must not be null.
void FakeShell::ActivateMission(IMission* m) { calls.push_back("activate " + m->Path()); }

void FakeShell::OpenSpriteDoc(IMission*, SprMediaEntry* e) {
  calls.push_back("sprite " + (e ? e->name : std::string()));
}

void TreeSink::TreeAdd66(NamedList* l, IMissionDoc* d) {
  sent.push_back("ADD66 " + l->name);
  if (tree) tree->OnAdd66(l, d);
}

void TreeSink::TreeAdd67(NamedList* l, IMissionDoc* d) {
  sent.push_back("ADD67 " + l->name);
  if (tree) tree->OnAdd67(l, d);
}

void TreeSink::TreeAdd68(NamedList* l, IMissionDoc* d) {
  sent.push_back("ADD68 " + l->name);
  if (tree) tree->OnAdd68(l, d);
}

void TreeSink::TreeMediaAdd(const MediaItemRef& r, IMissionDoc* d) {
  sent.push_back("MEDIAADD " + std::to_string(r.type));
  if (tree) tree->OnMediaAdd(r, d);
}

void TreeSink::TreeMediaDel(const MediaItemRef& r, IMissionDoc* d) {
  sent.push_back("MEDIADEL " + std::to_string(r.type));
  if (tree) tree->OnMediaDel(r, d);
}

void TreeSink::TreeAiItem(const AiItemNote& n, IMission* d) {
  std::string name;
  // Only kinds 3 and 4 carry an object whose name goes on the line. For example, kind 3, player 1,
  // key 7, a player named P1 that replaces another gives "AIITEM 3 1 7 P1 replaces".
  if (n.kind == 3) name = static_cast<PlrData*>(n.object)->name();
  if (n.kind == 4) name = static_cast<BossData*>(n.object)->name();
  sent.push_back("AIITEM " + std::to_string(n.kind) + " " + std::to_string(n.player) + " " +
                 std::to_string(n.key) + " " + name + (n.replaced ? " replaces" : ""));
  if (tree) tree->OnAiItem(n, d);
}

void TreeSink::TreeAiDbItem(const AiItemNote& n, std::unique_ptr<PlrData>& object) {
  // A null object leaves the name part empty.
  sent.push_back("AIDBITEM " + std::to_string(n.kind) + " " + (object ? object->name() : "") +
                 (n.replaced ? " replaces" : ""));
  if (tree) tree->OnAiDbItem(n, object);
}

void TreeSink::SelectTool(const ObjRecord& r) {
  sent.push_back("TOOL " + std::to_string(r.ClassCode()));
  // The record is kept whole so tests can inspect the chosen tool beyond its class code.
  tools.push_back(r);
}

void TreeSink::PreviewObject(const PreviewRequest& r) {
  sent.push_back("PREVIEW " + std::to_string(r.classCode) + " " + std::to_string(r.subtype) + " " +
                 std::to_string(r.valueA) + " " + std::to_string(r.valueB) + " " +
                 std::to_string(r.sticky) + (r.record ? " record" : ""));
}

std::string StrategyScript(const std::string& name, int key) {
  // For example, ("S", 1) gives a strategy "S" with one event list "E" holding event 1 with no
  // action.
  return "OpenStrateg(\"" + name + "\", \"" + name + "\", " + std::to_string(key) +
         ")\nOpenEvents(\"E\")\nEvent(1) { ActNone(); }\nCloseEvents()\nCloseStrateg()\n";
}

std::string ArbiterScript(const std::string& name) {
  return "OpenArbiter(\"" + name + "\")\nCloseArbiter()\n";
}

std::string BrokenScript() {
  // The third line ends in "\r\n" while the others end in "\n".
  return "OpenStrateg(\"S\", \"S\", 1)\nOpenEvents(\"E\")\nEvent(1) { NoSuchAction(); }\r\n"
         "CloseEvents()\nCloseStrateg()\n";
}

}  // namespace kvtest
