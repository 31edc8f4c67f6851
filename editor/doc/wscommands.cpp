// The workspace tree's clicks, context menus and commands.
#include <string>

#include "ai/ai_obj.h"
#include "editor/doc/aidbdoc.h"
#include "editor/doc/aimanager.h"
#include "editor/doc/aitargets.h"
#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/missiontexts.h"
#include "editor/doc/namedlist.h"
#include "editor/doc/tactics.h"
#include "editor/doc/textlist.h"
#include "editor/doc/wstree.h"
#include "editor/doc/wstree_int.h"
#include "editor/records/descriptor.h"
#include "editor/seams/frame.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "lib/exc/exc.h"
#include "lib/str/lexcmp.h"
#include "platform/strtable.h"

namespace {

// Strings: titles of the name dialog, captions, questions, file filters.
enum : int {
  kTitleStrategy = 28146,
  kTitleArbiter = 28147,
  kTitleTactic = 28462,
  kTitleTaskList = 28128,
  kTitleSprite = 28129,
  kTitleBriefing = 28149,
  kCaptionEntry = 28466,
  kCaptionWorkspace = 28465,
  kAskDeleteStrategy = 28061,
  kFilterStrategies = 26044,
  kFilterArbiters = 28161,
  kFilterSounds = 28109,
  kFilterPictures = 28110,
  kFilterMissions = 28158,
  kFilterScripts = 26049,
  kFilterTactics = 26045,
  kFilterFleets = 26047,
};

// Messages of the error box.
enum : int { kCreateFailed = 41, kDeleteFailed = 43 };

enum : int { kItemListPlay = 1, kItemListTasks = 2, kItemListBrief = 3 };

// The context menus by item type.
int menuOf(int type) {
  // Maps each tree item type to the id of its context menu. Root and plain folders share one menu,
  // and any type not listed returns 0, which RightClick passes on as the menu id.
  switch (type) {
    case WS_ROOT: case WS_FOLDER: return 26051;
    case WS_SCRIPT: return 26052;
    case WS_FILE: return 26057;
    case WS_PLAYERS: return 26058;
    case WS_AI: return 26029;
    case WS_PLAYER: return 26071;
    case WS_COMPUTER: return 26025;
    case WS_REGIONS: return 26063;
    case WS_TASK_PLAY: return 26082;
    case WS_TASK_LISTS: return 26081;
    case WS_BRIEFINGS: return 26107;
    case WS_SOUNDS: return 26078;
    case WS_PICTURES: return 26089;
    case WS_SPRITES: return 26091;
    case WS_TEXTS: return 26112;
    case WS_OBJECTIVES: return 26101;
    case WS_AIDB_KIND: return 26139;
    case WS_STRATEGY: return 26031;
    case WS_TACTIC: return 26114;
    case WS_ARBITER: return 26106;
    case WS_TASK_LIST: return 26084;
    case WS_TASK_PLAY_LIST: return 26083;
    case WS_BRIEF_LIST: return 26108;
    case WS_SOUND: return 26097;
    // Pictures and sprites have menus of their own: remove, and open for a sprite.
    case WS_PICTURE: return 26142;
    case WS_SPRITE: return 26143;
    case WS_TEXT_LIST: return 26113;
    case WS_OBJECTIVES_ITEM: return 26102;
    case WS_AIDB_ITEM: return 26140;
    default: return 0;
  }
}

// Joins the string-table texts of the given ids with '|'. Ids whose text is empty are skipped, so
// they leave no stray separator: texts "A", "" and "B" give "A|B", and no usable text at all gives
// "".
std::string filter(std::initializer_list<int> ids) {
  std::string f;
  for (int id : ids) {
    const std::string part = kv::stringText(id);
    if (part.empty()) continue;
    if (!f.empty()) f += '|';
    f += part;
  }
  return f;
}

// Looks only at the last path component. A dot that comes before the last '/' or '\' belongs to a
// folder, so "maps.v2\\file" has no extension, while "a/B.NVD" matches ".nvd".
bool hasExtension(const std::string& path, std::string_view ext) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  // Letter case does not matter: the database layer writes ".NVD".
  return lexCmpNoCase(path.c_str() + dot, std::string(ext).c_str()) == 0;
}

// Runs an AI command: a raised code is shown with the message and the name of the object's kind.
template <class Body>
void aiCommand(int message, int kind, Body&& body) {
  // The body's normal return yields 0, and the handler passes a raised code through unchanged. A
  // zero result therefore means success, and nothing is reported.
  const int code = excGuardWith(
      [&] {
        body();
        return 0;
      },
      [](int c) { return c; });
  if (code == 0) return;
  // The kind name is kept in a local string so the pointer passed to ReportError stays valid for
  // the whole call.
  const std::string kindName = AiKindName(kind);
  ReportError({message, code, 0, kindName.c_str(), 0});
}

}  // namespace

// ---- Mouse ----

void CWorkspaceTree::LeftClick(WsItem item) {
  // context_ holds the clicked item only while its command runs and is reset to WS_NONE at the
  // end, so code reached from these commands can see which item started them.
  if (!Exists(item)) return;
  context_ = item;
  const int type = Type(item);
  switch (type) {
    case WS_SCRIPT: Execute(27181, item); break;
    case WS_FILE:
      // A mission file item is opened through command 27104, which only opens the mission if it is
      // not already open, and then its document is activated.
      Execute(27104, item);
      ActivateItemDoc(item);
      break;
    case WS_PLAYERS:
    case WS_AI:
      ActivateItemDoc(item);
      Execute(type == WS_PLAYERS ? 27110 : 27120, item);
      break;
    case WS_PLAYER:
    case WS_COMPUTER: {
      ActivateItemDoc(item);
      // A player or computer item carries its player in the packed value, and the frame is asked
      // to go to it.
      const uint32_t packed = GetItemData(item)->packed;
      FrameSend([&](IFrameSink& s) { s.GotoPlayer(packed); });
      break;
    }
    case WS_TASK_LIST: Execute(27238, item); break;
    case WS_TASK_PLAY_LIST: Execute(27136, item); break;
    case WS_BRIEF_LIST: Execute(27153, item); break;
    case WS_SOUND:
    case WS_PICTURE:
    case WS_SPRITE: Execute(27145, item); break;
    case WS_TEXT_LIST: Execute(27273, item); break;
    case WS_OBJECTIVES_ITEM: Execute(27149, item); break;
    default:
      // Any other template type previews its object and selects the tool for it. A null template
      // record ends the click with nothing sent.
      if (WsIsTemplate(type)) {
        const ObjRecord rec = TemplateRecord(item);
        if (!rec) break;
        const WsItemData* d = GetItemData(item);
        const bool sideTemplate = type == WS_BUILDING_T || type == WS_BOAT_T ||
                                  type == WS_MINE_T || type == WS_CONTAINER_T;
        PreviewRequest req;
        req.classCode = rec.ClassCode();
        // Building, boat, mine and container templates, and artefacts, keep their subtype in the
        // upper 16 bits of packed; for example, 0x00050003 gives subtype 5. Other templates use
        // subKind.
        req.subtype = sideTemplate                ? static_cast<int32_t>(d->packed >> 16)
                      : type == WS_ARTEFACT_T     ? static_cast<int32_t>(d->packed >> 16)
                                                  : d->subKind;
        // Side templates carry their side and player. Others send 0 and 255.
        req.valueA = sideTemplate ? d->side : 0;
        req.valueB = sideTemplate ? d->player : 255;
        // A click sends a sticky preview that keeps the record. MouseMove sends the same kind of
        // request with sticky 0.
        req.sticky = 1;
        req.record = &rec;
        // The item's own mission document wins, and the mission stored in the item data is the
        // fallback.
        req.mission = GetItemDoc(item) != nullptr ? GetItemDoc(item) : d->mission;
        FrameSend([&](IFrameSink& s) { s.PreviewObject(req); });
        FrameSend([&](IFrameSink& s) { s.SelectTool(rec); });
      }
      break;
  }
  context_ = WS_NONE;
}

void CWorkspaceTree::MouseMove(WsItem item) {
  // The preview is sent only when the pointer reaches a different item. hover_ is updated every
  // time, so moving within one item does not resend it.
  if (item != hover_ && Exists(item) && WsIsTemplate(Type(item))) {
    const ObjRecord rec = TemplateRecord(item);
    if (rec) {
      const int type = Type(item);
      const WsItemData* d = GetItemData(item);
      const bool sideTemplate = type == WS_BUILDING_T || type == WS_BOAT_T ||
                                type == WS_MINE_T || type == WS_CONTAINER_T;
      PreviewRequest req;
      req.classCode = rec.ClassCode();
      req.subtype = sideTemplate || type == WS_ARTEFACT_T ? static_cast<int32_t>(d->packed >> 16)
                                                          : d->subKind;
      req.valueA = sideTemplate ? d->side : 0;
      req.valueB = sideTemplate ? d->player : 255;
      req.sticky = 0;
      // Unlike a click, a hover preview of a side template carries no record.
      req.record = sideTemplate ? nullptr : &rec;
      req.mission = GetItemDoc(item) != nullptr ? GetItemDoc(item) : d->mission;
      FrameSend([&](IFrameSink& s) { s.PreviewObject(req); });
    }
  }
  hover_ = item;
}

WsMenu CWorkspaceTree::RightClick(WsItem item) {
  WsMenu menu;
  if (!Exists(item)) return menu;
  context_ = item;
  // The item is selected as well as made the context, so menu commands act on the item under the
  // pointer.
  select(item);
  const int type = Type(item);
  menu.id = menuOf(type);
  // Briefing folders and briefing lists ask for the menu without its script entries.
  menu.withoutScripts = type == WS_BRIEFINGS || type == WS_BRIEF_LIST;
  menu.returnItem = inPlace_;
  return menu;
}

// ---- Commands ----

void CWorkspaceTree::removeItem(WsItem item) {
  // A copy does not own its items, so removal is done in the source tree on the matching item.
  if (source_ != nullptr) return source_->removeItem(toSource(item));
  DeleteSubtree(item, true);
}

void CWorkspaceTree::Execute(int id, WsItem item) {
  // 27010, 27126 and 27127 are handled by the tree they arrive on, even a copy; every other id
  // goes to the source.
  if (id == 27010) {
    // Back to the whole tree: the source destroys this copy.
    if (inPlace_ && source_ != nullptr) source_->CloseCopy(this);
    return;
  }
  if (id == 27126 || id == 27127) {
    // Makes a new copy rooted at the item. The flag passed along is true only for 27126.
    NewCopy(item, id == 27126);
    context_ = WS_NONE;
    return;
  }
  if (source_ != nullptr) {
    // Commands act on the source's items, which the copy's share.
    const WsItem s = toSource(item);
    // An item with no counterpart in the source maps to WS_NONE, and the command is dropped.
    if (s != WS_NONE) source_->Execute(id, s);
    return;
  }
  context_ = item;
  runCommand(id, item);
  context_ = WS_NONE;
}

// Dispatches one command id on a tree that owns its items. Most cases return early when the shell,
// the mission or the item data they need is null. Ids that are not listed fall through and do
// nothing.
void CWorkspaceTree::runCommand(int id, WsItem item) {
  WsItemData* d = GetItemData(item);
  IMission* mission = GetItemDoc(item);
  // contextMission can find a mission for items that have no document of their own; GetItemDoc can
  // return null for such items. The placement and region commands use it.
  IMission* orCurrent = contextMission(item);
  const int side = d != nullptr ? d->side : 0;
  const int player = d != nullptr ? d->player : 0;
  // Adds a new last child under the folder, gives the tree ownership of the item data and selects
  // the new item.
  auto insertSelected = [&](WsItem folder, int type, std::string text, void* object) {
    auto r = std::make_unique<WsItemData>();
    r->type = type;
    r->object = object;
    const WsItem made = insertLast(folder, std::move(text), 73, std::move(r));
    select(made);
    return made;
  };
  auto askName = [&](int title, std::string& name) {
    // Returns false when there is no shell or the name dialog gives no name, so the callers then
    // create nothing.
    return shell_ != nullptr && shell_->ItemName(title, name);
  };
  switch (id) {
    case 27063:
    case 27068:
    case 27075: newAiObject(id, item); break;
    case 27064: importAiScripts(item, AI_RESULT_ARBITER); break;
    case 27071: importAiScripts(item, AI_RESULT_STRATEGY); break;
    case 27066:
      ActivateItemDoc(item);
      // The frame gets the item's packed value, or 0 when the item has no data.
      FrameSend([&](IFrameSink& s) { s.DelStartPoint(d != nullptr ? d->packed : 0); });
      break;
    case 27067:
      ActivateItemDoc(item);
      if (shell_ != nullptr && d != nullptr) shell_->ReplacePlayer(player, side);
      break;
    case 27072:
    case 27150: deleteAiItem(item); break;
    case 27104: {
      if (d == nullptr) break;
      const std::string path = d->name;
      SetCurrentPath(path.c_str(), true);
      // The mission is opened only when no open document has this path. The guard lives for the
      // whole OpenMission call.
      if (FindMissionDoc(path) == nullptr && shell_ != nullptr) {
        WsOpenGuard guard;
        shell_->OpenMission(path);
      }
      break;
    }
    case 27105:
      if (shell_ != nullptr && d != nullptr) shell_->PathInfo(d->name, kCaptionEntry);
      break;
    case 27106: {
      if (d == nullptr) break;
      IMission* m = FindMissionDoc(d->name);
      // The user's answer to the save prompt comes first. If saving is refused, both the tree item
      // and the document stay.
      if (m != nullptr && !m->SaveModified()) break;
      // The subtree goes before the mission document is closed.
      DeleteSubtree(item, true);
      if (m != nullptr) m->CloseDocument();
      setModified();
      break;
    }
    case 27107:
      if (IMission* m = d != nullptr ? FindMissionDoc(d->name) : nullptr)
        FrameSend([&](IFrameSink& s) { s.ChangeTextureSet(m); });
      break;
    case 27109:
    case 27119:
      ActivateItemDoc(item);
      if (shell_ != nullptr) shell_->ReplacePlayer(255, 0);
      break;
    case 27110:
    case 27120: {
      ActivateItemDoc(item);
      CDescriptor* desc = orCurrent != nullptr ? orCurrent->Descriptor() : nullptr;
      // The placement dialog is only shown for a descriptor that has at least one player. Update
      // checks the same thing to enable 27110 and 27120.
      if (desc != nullptr && desc->PlayerCount() > 0 && shell_ != nullptr)
        shell_->PlacementDialog(desc);
      break;
    }
    case 27132:
    case 27141: {
      if (mission == nullptr || shell_ == nullptr) break;
      const bool sounds = id == 27132;
      const std::vector<std::string> files = shell_->ChooseFiles(
          filter({sounds ? kFilterSounds : kFilterPictures}), shell_->GetFolder(WS_FOLDER_MEDIA));
      for (const std::string& f : files) {
        // Import kind 2 is used for sounds and 1 for pictures, and 27144 passes the same numbers
        // to Remove. A file the media manager rejects is skipped, and the rest of the batch goes
        // on.
        SprMediaEntry* e = mission->MediaManager()->Import(sounds ? 2 : 1, f.c_str(), nullptr);
        if (e == nullptr) continue;
        insertSelected(item, sounds ? WS_SOUND : WS_PICTURE, e->name, e);
        // The last folder used is remembered after each imported file, so the next file dialog
        // opens there.
        shell_->SetFolder(WS_FOLDER_MEDIA, f);
      }
      break;
    }
    case 27133: {
      std::string name;
      if (mission == nullptr || !askName(kTitleTaskList, name)) break;
      if (NamedList* l = mission->TaskManager()->AddList(name.c_str(), nullptr))
        insertSelected(item, WS_TASK_LIST, l->name, l);
      break;
    }
    case 27135:
      if (mission == nullptr) break;
      // The task play list is created under the name TASK_PLAY_NAME and shown in the tree under
      // string 28429. Update enables this only while the mission has no task play.
      if (NamedList* l = mission->TaskManager()->SetTaskPlay(TASK_PLAY_NAME, nullptr))
        insertSelected(item, WS_TASK_PLAY_LIST, kv::stringText(28429), l);
      break;
    case 27136:
    case 27153:
    case 27238:
      if (mission != nullptr && shell_ != nullptr && d != nullptr)
        shell_->ItemListDialog(mission, static_cast<NamedList*>(d->object),
                               id == 27136 ? kItemListPlay : id == 27238 ? kItemListTasks
                                                                         : kItemListBrief);
      break;
    case 27137:
    case 27239:
      if (mission != nullptr && d != nullptr && d->object != nullptr)
        mission->TestRunItem(id == 27137 ? 2 : 3, static_cast<NamedList*>(d->object)->name);
      break;
    case 27138:
      if (mission == nullptr || d == nullptr) break;
      mission->TaskManager()->DeleteTaskPlay(static_cast<NamedList*>(d->object));
      removeItem(item);
      break;
    case 27142: {
      std::string name;
      if (mission == nullptr || !askName(kTitleSprite, name)) break;
      if (SprMediaEntry* e = mission->MediaManager()->Import(6, nullptr, name.c_str()))
        insertSelected(item, WS_SPRITE, e->name, e);
      break;
    }
    case 27144:
      if (mission != nullptr && d != nullptr)
        mission->MediaManager()->Remove(d->type == WS_SOUND ? 2 : d->type == WS_PICTURE ? 1 : 6,
                                        static_cast<SprMediaEntry*>(d->object));
      break;
    case 27145:
      if (mission != nullptr && d != nullptr && d->type == WS_SPRITE && shell_ != nullptr)
        shell_->OpenSpriteDoc(mission, static_cast<SprMediaEntry*>(d->object));
      break;
    case 27147: {
      if (mission == nullptr) break;
      CMissionTexts* texts = mission->Texts();
      // Only one objectives object can exist. The item is inserted only if creation actually
      // produced one.
      if (texts->Objectives() != nullptr) break;
      texts->CreateObjectives();
      if (texts->Objectives() != nullptr)
        insertSelected(item, WS_OBJECTIVES_ITEM, kv::stringText(28135), texts->Objectives());
      break;
    }
    case 27148:
      if (mission == nullptr) break;
      mission->Texts()->FreeObjectives();
      removeItem(item);
      break;
    case 27149:
      if (mission != nullptr && shell_ != nullptr) shell_->ObjectivesDialog(mission);
      break;
    case 27152: {
      std::string name;
      if (mission == nullptr || !askName(kTitleBriefing, name)) break;
      if (NamedList* l = mission->BriefManager()->AddList(name.c_str(), nullptr))
        insertSelected(item, WS_BRIEF_LIST, l->name, l);
      break;
    }
    case 27154:
    case 27242:
      if (mission == nullptr || d == nullptr) break;
      // 27154 deletes a briefing list and 27242 a task list. Either way, the tree item is removed
      // afterwards.
      if (id == 27154)
        mission->BriefManager()->DeleteList(static_cast<NamedList*>(d->object));
      else
        mission->TaskManager()->DeleteList(static_cast<NamedList*>(d->object));
      removeItem(item);
      break;
    case 27181:
    case 27182:
    case 27184:
    case 27186:
    case 27187:
    case 27188: runScriptCommand(id, item); break;
    case 27190: {
      std::string name;
      if (shell_ == nullptr || !shell_->FolderName(true, name)) break;
      // The new folder goes under the clicked item and is selected.
      select(InsertFolder(item, name, 0, 0));
      setModified();
      break;
    }
    case 27191:
    case 27196:
      // The shell gets 0x0F for 27191 and 0x2F for 27196. The workspace is marked modified only
      // when a file was made.
      if (shell_ != nullptr && shell_->NewFile(id == 27191 ? 0x0F : 0x2F)) setModified();
      break;
    case 27192: {
      if (shell_ == nullptr) break;
      const std::vector<std::string> files = shell_->ChooseFiles(
          filter({kFilterMissions, kFilterScripts, kFilterArbiters, kFilterStrategies,
                  kFilterTactics, kFilterFleets}),
          shell_->GetFolder(WS_FOLDER_OPEN));
      for (const std::string& f : files) {
        // Files ending in .nvd, in any letter case, are added as mission files. Any other chosen
        // file becomes a script item.
        if (hasExtension(f, ".nvd")) {
          if (AddFileToWorkspace(item, f)) select(FindItemByName(f));
        } else {
          select(InsertScript(item, f, 0, 0, nullptr, 0));
          setModified();
        }
        shell_->SetFolder(WS_FOLDER_OPEN, f);
      }
      break;
    }
    case 27193:
      // Every open document under the item must agree to be saved before anything is deleted. If
      // one refuses, the subtree is kept.
      if (!removeItemDocs(item)) break;
      DeleteSubtree(item, true);
      setModified();
      break;
    case 27194:
    case 27195: compileScripts(item, id == 27195); break;
    case 27197: {
      if (d == nullptr || shell_ == nullptr) break;
      // The root has no editable name, so this command shows the workspace path for it instead.
      if (d->type == WS_ROOT) {
        shell_->PathInfo(project_ != nullptr ? project_->Path() : "", kCaptionWorkspace);
        break;
      }
      std::string name = d->name;
      if (!shell_->FolderName(false, name)) break;
      // The item data name and the visible text are both updated, so the two stay the same.
      d->name = name;
      setText(item, name);
      setModified();
      break;
    }
    case 27220:
      ActivateItemDoc(item);
      if (orCurrent != nullptr) FrameSend([&](IFrameSink& s) { s.RegionMode(orCurrent); });
      break;
    case 27221:
    case 27222:
      ActivateItemDoc(item);
      if (shell_ != nullptr) shell_->ForwardCommand(id);
      break;
    case 27264: {
      // This only works when the project is an AI database document; with any other project it
      // does nothing. The item's packed value is passed as the kind of the new entry.
      auto* db = dynamic_cast<CAiDBDoc*>(project_);
      std::string name;
      if (db == nullptr || d == nullptr || !askName(kTitleStrategy, name)) break;
      if (PlrData* obj = db->NewItem(name.c_str(), static_cast<int>(d->packed), nullptr)) {
        InsertAiItem(item, obj);
        db->SetModifiedFlag(true);
        expand(item);
      }
      break;
    }
    case 27265:
      if (auto* db = dynamic_cast<CAiDBDoc*>(project_); db != nullptr && d != nullptr)
        db->ImportFiles(static_cast<int>(d->packed));
      break;
    case 27266:
      if (auto* db = dynamic_cast<CAiDBDoc*>(project_); db != nullptr && d != nullptr &&
                                                        shell_ != nullptr)
        shell_->OpenAiDbItemDoc(db, static_cast<PlrData*>(d->object));
      break;
    case 27267:
      if (auto* db = dynamic_cast<CAiDBDoc*>(project_); db != nullptr && d != nullptr) {
        // The object pointer is copied into a local before the tree item is removed, so the
        // database delete does not read d afterwards.
        const void* object = d->object;
        removeItem(item);
        db->DeleteItem(object, true);
        db->SetModifiedFlag(true);
      }
      break;
    case 27270: {
      if (mission == nullptr) break;
      CMissionTexts* texts = mission->Texts();
      // As with the objectives, only one text list can exist. The tree entry is added, and the
      // mission marked modified, only when creation succeeded.
      if (texts->TextList() != nullptr) break;
      texts->CreateTextList();
      if (texts->TextList() == nullptr) break;
      insertSelected(item, WS_TEXT_LIST, kv::stringText(28431), nullptr);
      mission->SetModifiedFlag(true);
      break;
    }
    case 27271:
      if (mission != nullptr) mission->ImportTextList();
      break;
    case 27272:
      if (mission != nullptr && shell_ != nullptr)
        ExportTextList(mission->Texts()->TextList(), shell_->GetFolder(WS_FOLDER_OPEN));
      break;
    case 27273:
      if (mission != nullptr && shell_ != nullptr) shell_->OpenTextListDoc(mission);
      break;
    case 27274:
      if (mission == nullptr) break;
      // The tree item is removed before the mission closes its text list.
      removeItem(item);
      mission->CloseTextList();
      break;
    case 27284:
      if (mission != nullptr && d != nullptr && d->object != nullptr && shell_ != nullptr)
        WriteBriefingScript(*static_cast<NamedList*>(d->object), shell_->GetFolder(WS_FOLDER_OPEN));
      break;
    case 27285:
      if (mission != nullptr && shell_ != nullptr)
        WriteAllBriefingScripts(*mission->BriefManager(), shell_->GetFolder(WS_FOLDER_OPEN));
      break;
    case 27073:
    case 27151:
      if (mission != nullptr && d != nullptr && shell_ != nullptr)
        shell_->OpenAiItemDoc(mission, id == 27151 ? AI_RESULT_ARBITER : AI_RESULT_STRATEGY,
                              d->player, d->object);
      break;
    default: break;  // 27173..27179 and unknown ids do nothing
  }
}

// Returns whether a command is enabled. On a copy, it asks the source, except for the three ids
// that Execute handles locally. Ids that are not listed are always enabled.
bool CWorkspaceTree::Update(int id, WsItem item) {
  if (source_ != nullptr && id != 27010 && id != 27126 && id != 27127)
    return source_->Update(id, toSource(item));
  const WsItemData* d = GetItemData(item);
  IMission* mission = GetItemDoc(item);
  // Most workspace and script commands are disabled while an AI compile is running.
  const bool aiBusy = CAiManager::CompileRunning();
  const bool missionOpen = shell_ != nullptr && !shell_->OpenMissions().empty();
  switch (id) {
    case 27063: return mission != nullptr && mission->AiManager()->Arbiter() == nullptr;
    case 27066: case 27067: case 27068: case 27069: case 27070: case 27071:
    case 27181: case 27182: case 27183: case 27184: case 27185: case 27188:
    case 27190: case 27191: case 27192: case 27193: case 27196: case 27197:
      return !aiBusy;
    case 27186: case 27187: return missionOpen && !aiBusy;
    // Compiling needs at least one child item under the clicked item. The apply variant also needs
    // an open mission.
    case 27194: return !Children(item).empty() && !aiBusy;
    case 27195: return !Children(item).empty() && missionOpen && !aiBusy;
    // 27104 (open) and 27107 are enabled in opposite states of the same mission: opening needs it
    // closed, and 27107 needs it open.
    case 27104: return d != nullptr && FindMissionDoc(d->name) == nullptr;
    case 27107: return d != nullptr && FindMissionDoc(d->name) != nullptr;
    case 27110:
    case 27120: {
      IMission* m = contextMission(item);
      return m != nullptr && m->Descriptor() != nullptr && m->Descriptor()->PlayerCount() > 0;
    }
    case 27135:
      return mission != nullptr && mission->TaskManager()->TaskPlay() == nullptr;
    case 27147:
      return mission != nullptr && mission->Texts()->Objectives() == nullptr;
    case 27270:
      return mission != nullptr && mission->Texts()->TextList() == nullptr;
    case 27220:
      // Region mode needs any non-zero active map view, while 27221 and 27222 need map view 1 and
      // selected regions.
      return contextMission(item) != nullptr && shell_ != nullptr && shell_->ActiveMapView() != 0;
    case 27221:
    case 27222: {
      IMission* m = contextMission(item);
      return m != nullptr && m->HasSelectedRegions() && shell_ != nullptr &&
             shell_->ActiveMapView() == 1;
    }
    default: return true;
  }
}

// ---- AI items ----

void CWorkspaceTree::newAiObject(int id, WsItem item) {
  // Creates an arbiter for 27063, a strategy for 27068, and otherwise a tactic. The shell asks for
  // the name first, and cancelling creates nothing.
  IMission* mission = contextMission(item);
  const WsItemData* d = GetItemData(item);
  if (mission == nullptr || shell_ == nullptr) return;
  CAiManager* ai = mission->AiManager();
  const int kind = id == 27063 ? AI_RESULT_ARBITER : id == 27068 ? AI_RESULT_STRATEGY
                                                                 : AI_RESULT_TACTIC;
  std::string name;
  if (!shell_->ItemName(kind == AI_RESULT_ARBITER   ? kTitleArbiter
                        : kind == AI_RESULT_STRATEGY ? kTitleStrategy
                                                     : kTitleTactic,
                        name))
    return;
  aiCommand(kCreateFailed, kind, [&] {
    // The arbiter always goes under the mission's AI folder, whichever item was clicked.
    if (kind == AI_RESULT_ARBITER) {
      BossData* obj = ai->CreateArbitr(name.c_str());
      if (obj == nullptr) return;
      select(insertArbiter(missionFolder(mission, WS_AI), obj));
    } else if (kind == AI_RESULT_STRATEGY) {
      if (d == nullptr) return;
      PlrData* obj = ai->CreateNewStrateg(name.c_str(), d->player, d->side, nullptr);
      if (obj == nullptr) return;
      // Strategies stand under the player's computer player.
      WsItem computer = WS_NONE;
      // The computer item is looked up under the AI folder by the clicked item's player. If
      // several match, the last one wins; if none does, the strategy is inserted under WS_NONE.
      for (WsItem c : Children(missionFolder(mission, WS_AI)))
        if (Type(c) == WS_COMPUTER && GetItemData(c)->player == d->player) computer = c;
      select(insertStrategy(computer, obj, d->side, d->player));
    } else {
      if (d == nullptr) return;
      // A tactic is made from the clicked item's object, taken as the strategy, and is inserted
      // under that item.
      TactData* t = CTactManager::CreateTactic(static_cast<PlrData*>(d->object), name.c_str(),
                                               d->side, 0);
      if (t == nullptr) return;
      select(insertTactic(item, t));
    }
    // Reached only when an object was created. Every failure path returns from the lambda first,
    // and a raised code skips this line as well.
    mission->SetModifiedFlag(true);
  });
}

void CWorkspaceTree::deleteAiItem(WsItem item) {
  WsItemData* d = GetItemData(item);
  IMission* mission = GetItemDoc(item);
  if (d == nullptr || mission == nullptr) return;
  CAiManager* ai = mission->AiManager();
  // A tactic is reported with the strategy kind name if its delete fails.
  const int kind = d->type == WS_ARBITER ? AI_RESULT_ARBITER : AI_RESULT_STRATEGY;
  aiCommand(kDeleteFailed, kind, [&] {
    bool deleted = true;
    if (d->type == WS_STRATEGY) {
      int index = -1;
      // The strategy's index comes from FindEntry and is -1 if it is not found. The record name is
      // built from the player and that index.
      ai->FindEntry(d->player, d->object, &index);
      const std::string record = CAiManager::GetStrategName(d->player, index);
      CDescriptor* desc = mission->Descriptor();
      // The question is asked only when the player's descriptor names this strategy. Answering no
      // releases the descriptor's block and keeps both the strategy and its tree item; any other
      // answer, or an unnamed strategy, deletes it.
      if (index >= 0 && desc != nullptr && desc->IsPlayerName(d->player, record) &&
          EditorUi().YesNo(kv::stringText(kAskDeleteStrategy)) == Ui::No) {
        desc->ReleasePlayerBlock(d->player, record);
        deleted = false;
      } else {
        ai->DeleteStrateg(d->player, d->object, true);
      }
    } else if (d->type == WS_TACTIC) {
      CTactManager::DeleteTactic(d->strategy, static_cast<const TactData*>(d->object));
    } else if (d->type == WS_ARBITER) {
      ai->DeleteArbiter();
    } else {
      // Items of any other type are left alone, and the mission is not marked modified.
      deleted = false;
    }
    if (deleted) {
      mission->SetModifiedFlag(true);
      removeItem(item);
    }
  });
}

void CWorkspaceTree::importAiScripts(WsItem item, int kind) {
  if (shell_ == nullptr) return;
  IMission* mission = GetItemDoc(item);
  WsItem aiFolder = WS_NONE;
  // Only an arbiter import falls back to the current mission when the clicked item has no
  // document.
  if (mission == nullptr && kind == AI_RESULT_ARBITER) mission = currentMission();
  if (mission == nullptr) return;
  aiFolder = missionFolder(mission, WS_AI);
  const WsItemData* d = GetItemData(item);
  // Strategies are imported for the clicked item's side and player. Arbiters use side 0 and player
  // 255, and with that player the computer lookup below normally finds nothing.
  const int side = kind == AI_RESULT_STRATEGY && d != nullptr ? d->side : 0;
  const int player = kind == AI_RESULT_STRATEGY && d != nullptr ? d->player : 255;
  WsItem computer = WS_NONE;
  for (WsItem c : Children(aiFolder))
    if (Type(c) == WS_COMPUTER && GetItemData(c)->player == player) computer = c;
  const std::vector<std::string> files = shell_->ChooseFiles(
      filter({kind == AI_RESULT_STRATEGY ? kFilterStrategies : kFilterArbiters}),
      shell_->GetFolder(WS_FOLDER_IMPORT_AI));
  CAiManager* ai = mission->AiManager();
  for (const std::string& f : files) {
    shell_->SetFolder(WS_FOLDER_IMPORT_AI, f);
    int made = kind;
    // made starts as the requested kind. The result then holds either a strategy or an arbiter,
    // and that decides which folder receives the new item.
    AiCompiled r = ai->CompileChecked(f.c_str(), side, player, made, nullptr, true);
    if (PlrData* s = r.strategy()) {
      insertStrategy(computer, s, side, player);
      // A strategy is also registered with the AI manager, and its computer item is expanded so
      // the new item can be seen.
      ai->OnStrategAdded(player, s, 1);
      expand(computer);
    } else if (BossData* a = r.arbiter()) {
      insertArbiter(aiFolder, a);
      expand(aiFolder);
    }
    // The mission is marked modified for each chosen file, including a file that produced neither
    // a strategy nor an arbiter.
    mission->SetModifiedFlag(true);
  }
}

// ---- Scripts ----

void CWorkspaceTree::runScriptCommand(int id, WsItem item) {
  WsItemData* d = GetItemData(item);
  // Only script items are handled. Any other item, or one with no data, is ignored.
  if (d == nullptr || d->type != WS_SCRIPT) return;
  switch (id) {
    case 27181: OpenScriptItem(item); break;
    case 27182:
      if (d->script != nullptr) {
        // If the user refuses to save, the open script stays and so does its tree item.
        if (!d->script->SaveModified()) return;
        d->script->OnCloseDocument();
      }
      DeleteSubtree(item, true);
      setModified();
      break;
    case 27184: {
      // 27184 compiles the file with the flag false through a temporary document, even when the
      // script is open in the editor.
      CEditTxtDoc check(d->name, this);
      check.CompileFile(d->name, false);
      break;
    }
    case 27186:
      // An open script compiles itself with apply true. Otherwise a temporary document is bound to
      // the item data and compiles the file.
      if (d->script != nullptr) {
        d->script->Compile(true);
      } else {
        CEditTxtDoc doc(d->name, this);
        doc.Bind(d, this);
        doc.CompileFile(d->name, true);
      }
      break;
    case 27187:
      if (d->script != nullptr) {
        d->script->OnPickItems();
      } else {
        CEditTxtDoc doc(d->name, this);
        doc.Bind(d, this);
        doc.OnPickItems();
      }
      break;
    case 27188:
      if (shell_ != nullptr) shell_->PathInfo(d->name, 0);
      break;
    default: break;
  }
}

void CWorkspaceTree::compileScripts(WsItem item, bool apply) {
  std::vector<WsItem> scripts;
  // Depth-first walk without recursion: children are pushed in reverse, so popping from the back
  // visits them in tree order.
  std::vector<WsItem> stack(Children(item).rbegin(), Children(item).rend());
  while (!stack.empty()) {
    const WsItem i = stack.back();
    stack.pop_back();
    if (Type(i) == WS_SCRIPT) scripts.push_back(i);
    // The walk does not go into mission file items, so scripts under them are not compiled.
    if (Type(i) == WS_FILE) continue;
    stack.insert(stack.end(), Children(i).rbegin(), Children(i).rend());
  }
  for (WsItem s : scripts)
    if (Exists(s)) runScriptCommand(apply ? 27186 : 27184, s);
}

// Gathers the open script and mission documents under the item, but does not descend into mission
// files. It asks every one of them to save before closing any. The first refusal returns false and
// leaves all of them open, so the caller deletes the subtree only on true.
bool CWorkspaceTree::removeItemDocs(WsItem item) {
  std::vector<IMission*> missions;
  std::vector<CEditTxtDoc*> scripts;
  std::vector<WsItem> stack{item};
  while (!stack.empty()) {
    const WsItem i = stack.back();
    stack.pop_back();
    const WsItemData* d = GetItemData(i);
    if (d == nullptr) continue;
    if (d->type == WS_SCRIPT && d->script != nullptr) scripts.push_back(d->script);
    if (d->type == WS_FILE) {
      if (IMission* m = FindMissionDoc(d->name)) missions.push_back(m);
      continue;
    }
    stack.insert(stack.end(), Children(i).rbegin(), Children(i).rend());
  }
  for (CEditTxtDoc* s : scripts)
    if (!s->SaveModified()) return false;
  for (IMission* m : missions)
    if (!m->SaveModified()) return false;
  for (CEditTxtDoc* s : scripts) s->OnCloseDocument();
  for (IMission* m : missions) m->CloseDocument();
  return true;
}
