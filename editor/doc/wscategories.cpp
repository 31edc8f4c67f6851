// The workspace tree's mission categories: the built-in tables (object palette, side templates,
// special objects, object templates, resources), the default records of template items, and the
// messages that documents and managers send to the tree.
#include <algorithm>
#include <vector>

#include "ai/ai_obj.h"
#include "editor/doc/aidbdoc.h"
#include "editor/doc/aimanager.h"
#include "editor/doc/edimages.h"
#include "editor/doc/media.h"
#include "editor/doc/missiondoc.h"
#include "editor/doc/namedlist.h"
#include "editor/doc/wstree.h"
#include "editor/doc/wstree_int.h"
#include "editor/records/defobj.h"
#include "editor/records/objnames.h"
#include "editor/seams/frame.h"
#include "editor/tools/tools.h"
#include "editor/view/respalette.h"
#include "platform/strtable.h"

namespace {

// String-table ids of the fixed item texts used below.
enum : int {
  kPlayerText = 28012,
  kArbiterText = 28430,
  kTaskPlayText = 28429,
  kObjectivesText = 28135,
  kTextListText = 28431,
  kRegionsText = 28008,
};

// Parent references of palette rows that go straight under the folder, and the pseudo-kinds
// whose icons they show.
enum : int { kRefEntourage = 29, kRefTerrain = 30, kRefCreatures = 31 };
// Class and sub-kind of rows that stand for no object; these rows take their icon from the
// pseudo-kind instead.
constexpr int kNone = 0xFFFF;

// text is both the label's string id and the identifier later rows name as their parent. parent is
// a reference from the enum above or the text of an earlier row. variants counts the numbered
// children, which are labelled with variantText.
struct PaletteRow {
  int text;
  int parent;
  int classCode;
  int subKind;
  int variants;
  int variantText;
};

// Order matters: a row can only hang under a row placed before it, and a repeated id such as 28350
// is matched to its nearest earlier row. Example: {28286, 28266, 3001, 1047, 8, 28288} goes under
// 28266 and gets eight children, labelled from text 28288 plus "[01]" to "[08]".
constexpr PaletteRow kPalette[] = {
    {28266, kRefTerrain, kNone, kNone, 0, 0},
    {28410, 28266, 3001, 1044, 0, 0},
    {28284, 28410, 3001, 1045, 0, 0},
    {28285, 28410, 3001, 1046, 0, 0},
    {28286, 28266, 3001, 1047, 8, 28288},
    {28287, 28266, 3001, 1048, 6, 28288},
    {28166, 28266, 3004, 1040, 6, 28268},
    {28289, 28266, 3004, 1041, 6, 28268},
    {28434, 28266, 3006, 1042, 2, 28281},
    {28282, 28266, 3007, 1043, 3, 28283},
    {28292, 28266, 3008, 1049, 1, 28293},
    {28167, kRefCreatures, kNone, kNone, 0, 0},
    {28411, 28167, 3010, 1054, 0, 0},
    {28170, 28411, 140, 0, 0, 0},
    {28172, 28411, 50, 235, 0, 0},
    {28173, 28411, 50, 234, 0, 0},
    {28345, 28411, 50, 231, 0, 0},
    {28469, 28411, 50, 232, 0, 0},
    {28346, 28167, 270, 1050, 0, 0},
    {28350, 28346, 270, 242, 0, 0},
    {28350, 28346, 270, 243, 0, 0},
    {28350, 28346, 270, 244, 0, 0},
    {28350, 28346, 270, 245, 0, 0},
    {28347, 28167, 300, 1051, 0, 0},
    {28348, 28347, 300, 246, 0, 0},
    {28348, 28347, 300, 247, 0, 0},
    {28349, 28167, 280, 1052, 0, 0},
    {28387, 28349, 280, 248, 0, 0},
    {28387, 28349, 280, 249, 0, 0},
    {28388, 28167, 290, 1053, 0, 0},
    {28389, 28388, 290, 250, 0, 0},
    {28389, 28388, 290, 251, 0, 0},
    {28238, kRefEntourage, kNone, kNone, 0, 0},
};

// Side templates: the unit codes of each folder, by side 1..3.
constexpr int kBoats1[] = {1, 2, 3, 6, 4, 5, 9, 7, 8, 12, 11, 10, 38};
// Each folder's codes are inserted sorted by their displayed name, so the order in these tables
// does not set the display order.
constexpr int kBoats2[] = {13, 14, 15, 18, 16, 17, 21, 19, 20, 24, 22, 23, 37, 39};
constexpr int kBoats3[] = {25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 40};
constexpr int kBuildings1[] = {50, 51, 52, 53, 54, 55, 57, 58, 59, 60, 61, 79,
                               80, 82, 62, 81, 63, 64, 65, 66, 67, 68, 69, 111};
constexpr int kBuildings2[] = {50, 51, 52, 53, 54, 55, 57, 58, 59, 60, 61, 79,
                               80, 82, 77, 70, 71, 72, 73, 74, 75, 76, 78};
constexpr int kBuildings3[] = {83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,
                               94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104,
                               105, 106, 107, 108, 109, 110, 112, 113, 114, 115};
constexpr int kMines12[] = {166, 167, 175};
constexpr int kMines3[] = {189};
// The container template is added to every side's boat folder.
constexpr int kContainer = 254;
// Code half of a folder record's packed value; put overwrites it with the real unit code.
constexpr uint32_t kFolderRow = 0x7FFF;

struct SideTable {
  std::span<const int> boats, buildings, mines;
};
// Indexed by side - 1, so insertSideTemplates accepts only sides 1 to 3.
const SideTable kSides[3] = {
    {kBoats1, kBuildings1, kMines12}, {kBoats2, kBuildings2, kMines12}, {kBoats3, kBuildings3, kMines3}};

// The resources folder's folders in order, with their icons.
constexpr int kResourceFolders[][2] = {{WS_TASK_PLAY, 41}, {WS_TASK_LISTS, 42}, {WS_OBJECTIVES, 43},
                                       {WS_BRIEFINGS, 44}, {WS_SOUNDS, 46},     {WS_PICTURES, 47},
                                       {WS_SPRITES, 48},   {WS_TEXTS, 49}};

// Class in the low 16 bits, code in the high 16: packCode(3001, 5) is 3001 | 5 << 16, and
// TemplateRecord splits it back the same way.
uint32_t packCode(int classCode, int code) {
  return static_cast<uint32_t>(classCode & 0xFFFF) | (static_cast<uint32_t>(code & 0xFFFF) << 16);
}

// A category's label: first letter upper case, the rest lower case, line feeds as blanks.
std::string label(int type) {
  std::string t = kv::stringText(GetCategoryLabelId(type));
  strConvCase(t, 2);
  strNewlineToSpace(t);
  return t;
}

// n = 3 gives "[03]"; from 100 on, all digits are printed.
std::string variantText(int textId, int n) {
  char number[16];
  std::snprintf(number, sizeof number, "[%02u]", static_cast<unsigned>(n));
  return std::string(kv::stringText(textId)) + number;
}

std::string playerText(int side, int player) {
  return kv::stringFormat(kPlayerText, player, AiSideName(side).c_str());
}

// A fresh record with only its type set; callers fill in the rest before the item is inserted.
std::unique_ptr<WsItemData> record(int type) {
  auto d = std::make_unique<WsItemData>();
  d->type = type;
  return d;
}

bool isTemplate(int type) {
  return type == WS_PALETTE_ENTRY || type == WS_BUILDING_T || type == WS_BOAT_T ||
         type == WS_MINE_T || type == WS_CONTAINER_T || type == WS_ARTEFACT_T ||
         type == WS_OBJECT_T;
}

}  // namespace

bool WsIsTemplate(int type) { return isTemplate(type); }

// ---- Categories ----

void CWorkspaceTree::insertCategories(WsItem entry, IMission* mission) {
  // The insert order fixes the order of the mission's categories in the tree.
  insertLast(entry, label(WS_PLAYERS), CEditorImages::ItemImage(WS_PLAYERS, 0, 0),
             record(WS_PLAYERS));
  insertLast(entry, label(WS_AI), CEditorImages::ItemImage(WS_AI, 0, 0), record(WS_AI));

  auto pal = record(WS_PALETTE);
  pal->mission = mission;
  fillPalette(insertLast(entry, label(WS_PALETTE), CEditorImages::ItemImage(WS_PALETTE, 0, 0),
                         std::move(pal)),
              mission);

  InsertObjectTemplates(entry, mission);

  insertLast(entry, kv::stringText(kRegionsText), CEditorImages::ItemImage(WS_REGIONS, 0, 0),
             record(WS_REGIONS));

  InsertSpecialObjects(entry, mission);

  const WsItem resources =
      insertLast(entry, label(WS_RESOURCES), 45, record(WS_RESOURCES));
  for (const auto& f : kResourceFolders) insertLast(resources, label(f[0]), f[1], record(f[0]));
}

// The object templates: the resource palette's folder and its resource fields; the folder is
// returned.
WsItem CWorkspaceTree::InsertObjectTemplates(WsItem parent, IMission* mission) {
  // Each palette item's parent is an index into the items already inserted, or negative for the
  // given parent, so a parent must come before its children.
  const auto palette = ResourcePalette();
  std::vector<WsItem> inserted;
  for (const ResourcePaletteItem& p : palette) {
    auto d = record(WS_OBJECT_T);
    d->mission = mission;
    std::string text = label(RESPAL_FOLDER_LABEL);
    // Folder rows keep the folder label and no value; TemplateRecord gives no record for them.
    if (p.key != RESPAL_FOLDER_KEY) {
      d->hasValue = true;
      d->classCode = p.classCode;
      d->subKind = p.subtype;
      GetObjectKindText(p.classCode, p.subtype, 0, text);
      strConvCase(text, 2);
      strNewlineToSpace(text);
    }
    inserted.push_back(insertLast(p.parent < 0 ? parent : inserted[static_cast<size_t>(p.parent)],
                                  text, p.image, std::move(d)));
  }
  // The first inserted item is the top folder of the templates, or WS_NONE when the palette is
  // empty.
  return inserted.empty() ? WS_NONE : inserted.front();
}

// The special objects: the artefacts folder with its three templates.
WsItem CWorkspaceTree::InsertSpecialObjects(WsItem parent, IMission* mission) {
  auto special = record(WS_SPECIAL);
  special->mission = mission;
  const WsItem specials = insertLast(parent, label(WS_SPECIAL),
                                     CEditorImages::ItemImage(WS_SPECIAL, 0, 0), std::move(special));
  auto arts = record(WS_ARTEFACTS);
  // The folder carries code 0 and the templates codes 1 to 3; TemplateRecord reads the code from
  // the packed value's high half.
  arts->packed = packCode(OBJ_CLASS_ARTEFACT, 0);
  arts->mission = mission;
  const WsItem artefacts = insertLast(specials, label(WS_ARTEFACTS),
                                      CEditorImages::ItemImage(WS_ARTEFACTS, 0, 0), std::move(arts));
  for (int code = 1; code <= 3; ++code) {
    auto d = record(WS_ARTEFACT_T);
    d->packed = packCode(OBJ_CLASS_ARTEFACT, code);
    d->mission = mission;
    std::string text;
    GetObjectKindText(OBJ_CLASS_ARTEFACT, OBJ_CLASS_ARTEFACT, code, text);
    insertLast(artefacts, text, CEditorImages::DefaultImage(), std::move(d));
  }
  return specials;
}

WsItem CWorkspaceTree::InsertPickFolder(size_t index, const std::string& text) {
  // A top-level folder placed at the given position among the root's items.
  return insert(WS_NONE, index, text, CEditorImages::FolderImage(), record(WS_FOLDER));
}

WsItem CWorkspaceTree::InsertPickName(WsItem folder, const std::string& name, int number) {
  auto d = record(WS_SPRITE);
  d->name = name;
  d->variant = number;
  return insertLast(folder, name, CEditorImages::DefaultImage(), std::move(d));
}

void CWorkspaceTree::fillPalette(WsItem folder, IMission* mission) {
  if (folder == WS_NONE) return;
  struct Placed {
    int text;
    WsItem item;
  };
  // Each placed row's id and item, searched backwards so that a parent id resolves to its latest
  // row.
  std::vector<Placed> placed;
  // Rows get variant 0, and their numbered children get n - 1, so the first child shares 0.
  // TemplateRecord gives records only to items without children, which makes a row with variants a
  // folder in practice.
  auto entry = [&](int classCode, int subKind, int variant) {
    auto d = record(WS_PALETTE_ENTRY);
    d->hasValue = true;
    d->classCode = classCode;
    d->subKind = subKind;
    d->variant = variant;
    d->mission = mission;
    return d;
  };
  for (const PaletteRow& row : kPalette) {
    WsItem parent = folder;
    int icon = CEditorImages::ObjectImage(row.classCode, row.subKind);
    if (row.parent == kRefEntourage || row.parent == kRefTerrain || row.parent == kRefCreatures) {
      // Rows placed straight under the folder use the icon of their pseudo-kind rather than their
      // own class.
      const int pseudo = row.parent == kRefEntourage ? 1092 : row.parent == kRefTerrain ? 1090 : 1091;
      icon = CEditorImages::ObjectImage(pseudo, 0);
    } else {
      // The nearest earlier row of that identifier.
      auto it = std::find_if(placed.rbegin(), placed.rend(),
                             [&](const Placed& p) { return p.text == row.parent; });
      // A row whose parent id has not been placed yet is left out, along with anything that names
      // it as parent.
      if (it == placed.rend()) continue;
      parent = it->item;
    }
    const WsItem item = insertLast(parent, kv::stringText(row.text), icon,
                                   entry(row.classCode, row.subKind, 0));
    placed.push_back({row.text, item});
    for (int n = 1; n <= row.variants; ++n)
      insertLast(item, variantText(row.variantText, n), CEditorImages::DefaultImage(),
                 entry(row.classCode, row.subKind, n - 1));
    // Only the entourage row gets the groups, read from the terrain set that is current at fill
    // time; OnPalette refills the folder to follow a change of set.
    if (row.parent != kRefEntourage) continue;
    // The entourage groups of the terrain set that is current now.
    for (int g = 0; g < DefObjGroupCount(); ++g) {
      const EntourageGroup* group = DefObjGetGroup(g);
      const EntourageGroupText* text = DefObjGetGroupText(g);
      const WsItem gi = insertLast(item, kv::stringText(text->nameId),
                                   CEditorImages::ObjectImage(OBJ_CLASS_ENTOURAGE, group->key),
                                   entry(OBJ_CLASS_ENTOURAGE, group->key, -1));
      for (int n = 1; n <= group->variantCount; ++n)
        insertLast(gi, variantText(text->labelId, n), CEditorImages::DefaultImage(),
                   entry(OBJ_CLASS_ENTOURAGE, group->key, n - 1));
    }
  }
}

void CWorkspaceTree::insertSideTemplates(WsItem playerItem, int side, int player,
                                         IMission* mission) {
  // Sides outside 1 to 3 get no template folders.
  if (side < 1 || side > 3) return;
  const SideTable& t = kSides[side - 1];
  auto folderRecord = [&](int type, int classCode) {
    auto d = record(type);
    d->packed = packCode(classCode, kFolderRow);
    d->side = static_cast<uint8_t>(side);
    d->player = static_cast<uint8_t>(player);
    d->mission = mission;
    return d;
  };
  auto put = [&](WsItem folder, int type, int classCode, int code) {
    auto d = folderRecord(type, classCode);
    // The record starts from the folder's, with side, player and mission, and only the code is
    // replaced.
    d->packed = packCode(classCode, code);
    std::string text = kv::stringText(GetObjNameId(code, side, 0));
    strConvCase(text, 2);
    strNewlineToSpace(text);
    // insertSorted keeps each folder alphabetical by the displayed name.
    insertSorted(folder, std::move(text), CEditorImages::DefaultImage(), std::move(d));
  };
  const WsItem boats = insertLast(playerItem, label(WS_BOATS),
                                  CEditorImages::ItemImage(WS_BOATS, side, 0),
                                  folderRecord(WS_BOATS, OBJ_CLASS_BOAT));
  for (int code : t.boats) put(boats, WS_BOAT_T, OBJ_CLASS_BOAT, code);
  put(boats, WS_CONTAINER_T, OBJ_CLASS_CONTAINER, kContainer);
  const WsItem buildings = insertLast(playerItem, label(WS_BUILDINGS),
                                      CEditorImages::ItemImage(WS_BUILDINGS, side, 0),
                                      folderRecord(WS_BUILDINGS, OBJ_CLASS_BUILDING));
  for (int code : t.buildings) put(buildings, WS_BUILDING_T, OBJ_CLASS_BUILDING, code);
  const WsItem mines = insertLast(playerItem, label(WS_MINES),
                                  CEditorImages::ItemImage(WS_MINES, side, 0),
                                  folderRecord(WS_MINES, OBJ_CLASS_MINE));
  for (int code : t.mines) put(mines, WS_MINE_T, OBJ_CLASS_MINE, code);
}

WsItem CWorkspaceTree::insertPlayer(WsItem folder, int type, int side, int player) {
  auto d = record(type);
  // Same layout as OnPlayerAdd's argument: side 2, player 5 gives 0x20005.
  d->packed = static_cast<uint32_t>(side) << 16 | static_cast<uint32_t>(player);
  d->side = static_cast<uint8_t>(side);
  d->player = static_cast<uint8_t>(player);
  return insertLast(folder, playerText(side, player), CEditorImages::ItemImage(type, side, player),
                    std::move(d));
}

WsItem CWorkspaceTree::insertStrategy(WsItem computer, PlrData* object, int side, int player) {
  auto d = record(WS_STRATEGY);
  d->object = object;
  d->side = static_cast<uint8_t>(side);
  d->player = static_cast<uint8_t>(player);
  return insertLast(computer, object != nullptr ? object->name() : std::string(),
                    CEditorImages::AiImage(WS_STRATEGY), std::move(d));
}

WsItem CWorkspaceTree::insertArbiter(WsItem aiFolder, BossData* object) {
  if (aiFolder == WS_NONE) return WS_NONE;
  // At most one arbiter exists per folder: an existing item is given the new object and the fixed
  // text again.
  if (WsItem a = findChildType(aiFolder, WS_ARBITER)) {
    GetItemData(a)->object = object;
    setText(a, kv::stringText(kArbiterText));
    return a;
  }
  auto d = record(WS_ARBITER);
  d->object = object;
  // A new arbiter is inserted at index 0, so it comes before the computer players.
  return insert(aiFolder, 0, kv::stringText(kArbiterText), CEditorImages::AiImage(WS_ARBITER),
                std::move(d));
}

WsItem CWorkspaceTree::insertTactic(WsItem strategyItem, TactData* tactic) {
  const WsItemData* s = GetItemData(strategyItem);
  if (s == nullptr) return WS_NONE;
  auto d = record(WS_TACTIC);
  // A tactic records its strategy's object and takes its side and player, so player swaps and
  // lookups can treat it like the strategy.
  d->strategy = static_cast<PlrData*>(s->object);
  d->object = tactic;
  d->side = s->side;
  d->player = s->player;
  return insertLast(strategyItem, tactic != nullptr ? tactic->name() : std::string(),
                    CEditorImages::AiImage(WS_TACTIC), std::move(d));
}

// ---- Templates ----

ObjRecord CWorkspaceTree::TemplateRecord(WsItem item) const {
  const WsItemData* d = GetItemData(item);
  if (d == nullptr) return ObjRecord();
  // Without a shell, records are built for level 0.
  const int level = shell_ != nullptr ? shell_->Level() : 0;
  const int classCode = static_cast<int>(d->packed & 0xFFFF);
  const int code = static_cast<int>(d->packed >> 16);
  switch (d->type) {
    case WS_PALETTE_ENTRY:
      // A palette entry yields nothing without a value, with a negative variant such as an
      // entourage group, or while it has children.
      if (!d->hasValue || d->variant < 0 || !Children(item).empty()) return ObjRecord();
      return DefObjGetRecord(d->classCode, d->subKind, level, d->variant);
    case WS_OBJECT_T:
      if (!d->hasValue) return ObjRecord();
      return DefObjGetRecord(d->classCode, d->subKind, level, 0);
    case WS_ARTEFACT_T: return DefObjGetRecord(OBJ_CLASS_ARTEFACT, code, level, 0);
    case WS_BUILDING_T:
    case WS_BOAT_T:
    case WS_MINE_T:
    case WS_CONTAINER_T: {
      ObjRecord r = DefObjGetRecord(classCode, code, level, 0);
      // An empty record is returned as it is, without player fields.
      if (!r) return r;
      r.SetPlayer(d->player);
      switch (classCode) {
        case OBJ_CLASS_BOAT: r.Set(OBJ_BOAT_COLOUR_PLAYER, d->player); break;
        case OBJ_CLASS_BUILDING: r.Set(OBJ_BLD_COLOUR_PLAYER, d->player); break;
        case OBJ_CLASS_MINE: r.Set(OBJ_MINE_COLOUR_PLAYER, d->player); break;
        // Containers take the side rather than the player as their type.
        case OBJ_CLASS_CONTAINER: r.Set(OBJ_CONT_TYPE, d->side); break;
        default: break;
      }
      return r;
    }
    default: return ObjRecord();
  }
}

// ---- Messages ----

void CWorkspaceTree::OnSetPath(const char* path) { SetCurrentPath(path, true); }

void CWorkspaceTree::forwardPlayerItems(IMission* mission, const std::vector<WsItem>& added) {
  // Each copy that shows part of this tree gets its own mirror of the new items.
  for (CWorkspaceTree* c : copies()) {
    // Only a copy whose branch shows the folder of a new item takes it in.
    std::vector<WsItem> mine;
    for (WsItem a : added) {
      const WsItem parent = Parent(a);
      WsItem at = WS_NONE;
      // An item whose parent is the copy's source item becomes a top-level item in the copy; when
      // the parent has no mirror, the copy skips it.
      if (parent == c->sourceItem_)
        at = WS_NONE;
      else if ((at = c->MirrorOf(parent)) == WS_NONE)
        continue;
      // Appended after the mirror's current children, then filled with the whole branch below the
      // new item.
      const WsItem m = c->insertShared(at, c->Children(at).size(), a, *this);
      c->copyBranch(*this, a, m);
      mine.push_back(m);
    }
    // The copy passes its mirrors on, so copies of copies are updated the same way.
    if (!mine.empty()) c->forwardPlayerItems(mission, mine);
  }
}

void CWorkspaceTree::OnPlayerAdd(uint32_t sidePlayer, bool select, IMission* mission) {
  // Player in the low 16 bits, side in the high 16.
  const int player = static_cast<int>(sidePlayer & 0xFFFF);
  const int side = static_cast<int>(sidePlayer >> 16);
  const WsItem players = missionFolder(mission, WS_PLAYERS);
  const WsItem ai = missionFolder(mission, WS_AI);
  if (players == WS_NONE || ai == WS_NONE) return;
  // Matched by player number only, so a player already in the tree is not added again.
  auto find = [&](WsItem folder, int type) {
    for (WsItem c : Children(folder))
      if (Type(c) == type && GetItemData(c)->player == player) return c;
    return WS_NONE;
  };
  WsItem p = find(players, WS_PLAYER);
  WsItem c = find(ai, WS_COMPUTER);
  const bool newP = p == WS_NONE, newC = c == WS_NONE;
  if (newP) {
    p = insertPlayer(players, WS_PLAYER, side, player);
    insertSideTemplates(p, side, player, mission);
  }
  if (newC) c = insertPlayer(ai, WS_COMPUTER, side, player);
  // Copies receive the items only when both the player and the computer were new.
  if (newP && newC) forwardPlayerItems(mission, {p, c});
  // The computer item is selected when the current context item is the AI folder, the player
  // otherwise.
  if (select) this->select(Type(context_) == WS_AI ? c : p);
}

void CWorkspaceTree::OnPlayerDel(int player, IMission* mission) {
  const WsItem players = missionFolder(mission, WS_PLAYERS);
  const WsItem ai = missionFolder(mission, WS_AI);
  std::vector<WsItem> gone;
  // Both the player item and the computer item of that number are collected.
  for (WsItem folder : {players, ai})
    for (WsItem c : Children(folder))
      if ((Type(c) == WS_PLAYER || Type(c) == WS_COMPUTER) && GetItemData(c)->player == player)
        gone.push_back(c);
  // A copy that shows a removed player closes.
  for (CWorkspaceTree* c : copies())
    for (WsItem g : gone)
      if (c->MirrorOf(g) != WS_NONE) {
        // One matching item is enough to close a copy, and break keeps it from being closed twice;
        // the copies close before the items they mirror are deleted.
        CloseCopy(c);
        break;
      }
  // Removes the player items and everything below them.
  for (WsItem g : gone) DeleteSubtree(g, true);
}

void CWorkspaceTree::OnPlayerShow(int player, IMission* mission) {
  const WsItem entry = FindDocItem(mission);
  const WsItem players = missionFolder(mission, WS_PLAYERS);
  for (WsItem c : Children(players))
    if (Type(c) == WS_PLAYER && GetItemData(c)->player == player) {
      // Each level is expanded down to the player so that it can be scrolled into view and
      // selected.
      expand(entry);
      expand(players);
      expand(c);
      firstVisible(c);
      select(c);
      return;
    }
}

// Swaps a and b in every record below item: with a = 1 and b = 3, player 1 becomes 3, 3 becomes 1,
// and 2 stays. Building, boat and mine templates are reset to the default icon.
void CWorkspaceTree::renumber(WsItem item, int a, int b) {
  for (WsItem c : Children(item)) {
    WsItemData* d = GetItemData(c);
    if (d->type >= WS_BUILDING_T && d->type <= WS_MINE_T) setIcon(c, CEditorImages::DefaultImage());
    d->player = static_cast<uint8_t>(d->player == a ? b : d->player == b ? a : d->player);
    renumber(c, a, b);
  }
}

// Only the folder's direct children with player a or b are renamed and re-iconed; their
// descendants are renumbered by renumber.
void CWorkspaceTree::playerExchange(WsItem folder, int a, int b) {
  for (WsItem c : Children(folder)) {
    WsItemData* d = GetItemData(c);
    const bool playerLike = d->type == WS_PLAYER || d->type == WS_COMPUTER ||
                            (d->type >= WS_BUILDING_T && d->type <= WS_TACTIC);
    if (!playerLike || (d->player != a && d->player != b)) continue;
    const int now = d->player == a ? b : a;
    d->player = static_cast<uint8_t>(now);
    int icon = CEditorImages::DefaultImage();
    if (d->type == WS_PLAYER || d->type == WS_COMPUTER) {
      // Keeps packed in the side-and-player layout of insertPlayer, so later lookups by packed
      // value still match.
      d->packed = static_cast<uint32_t>(d->side) << 16 | static_cast<uint32_t>(now);
      setText(c, playerText(d->side, now));
      icon = CEditorImages::ItemImage(d->type, d->side, now);
    } else if (d->type == WS_STRATEGY || d->type == WS_TACTIC) {
      icon = CEditorImages::AiImage(d->type);
    }
    setIcon(c, icon);
    // Below it, every record names the item's player.
    renumber(c, a, b);
  }
}

void CWorkspaceTree::OnPlayerChanged(IMission* mission, uint32_t, uint32_t pair) {
  // a in the low 16 bits, b in the high 16; the second argument is not used.
  const int a = static_cast<int>(pair & 0xFFFF);
  const int b = static_cast<int>(pair >> 16);
  if (FindDocItem(mission) == WS_NONE) return;
  playerExchange(missionFolder(mission, WS_PLAYERS), a, b);
  playerExchange(missionFolder(mission, WS_AI), a, b);
  // The copies share the records changed above: their items take the new texts and icons.
  std::vector<CWorkspaceTree*> open = copies();
  // Walks every copy at any depth, comparing each mirror with its source and copying only the
  // texts and icons that differ.
  while (!open.empty()) {
    CWorkspaceTree* c = open.back();
    open.pop_back();
    const CWorkspaceTree& from = *c->source_;
    for (const auto& [s, m] : c->mirrors_) {
      if (c->Text(m) != from.Text(s)) c->setText(m, from.Text(s));
      if (c->Icon(m) != from.Icon(s)) c->setIcon(m, from.Icon(s));
    }
    for (CWorkspaceTree* cc : c->copies()) open.push_back(cc);
  }
}

void CWorkspaceTree::removeMissionContent(IMission* mission, WsItem entry) {
  (void)mission;
  // Copies of the entry close first, because its content is about to go.
  closeCopiesOf(entry);
  // The entry itself stays, with its children deleted, and it no longer points to the mission.
  DeleteSubtree(entry, false);
  GetItemData(entry)->mission = nullptr;
}

void CWorkspaceTree::OnDocClosed(IMission* mission) {
  if (mission == nullptr) return;
  // The path is taken first, so it can still be sent after the entry is gone.
  const std::string path = mission->Path();
  if (const WsItem entry = FindDocItem(mission)) {
    // A files-mode tree holds a single mission, so closing it empties the tree and all copies.
    if (mode_ == WS_MODE_FILES) {
      DeleteAll();
      CloseCopies();
      mode_ = WS_MODE_EMPTY;
    } else {
      removeMissionContent(mission, entry);
    }
  }
  FrameSend([&](IFrameSink& s) { s.DocSelRemove(path); });
  SetCurrentPath(nullptr, false);
  if (shell_ != nullptr) {
    // The mission after the closed one, or the one before it when it was the last.
    const std::vector<IMission*> open = shell_->OpenMissions();
    auto it = std::find(open.begin(), open.end(), mission);
    if (it != open.end()) {
      // With [A, B, C] open, closing B activates C and closing C activates B; a single open
      // mission leaves none to activate.
      IMission* next = it + 1 != open.end() ? *(it + 1) : it != open.begin() ? *(it - 1) : nullptr;
      if (next != nullptr) shell_->ActivateMission(next);
    }
    shell_->ResetPreview();
  }
}

void CWorkspaceTree::OnRebuild(IMission* mission) {
  if (mission == nullptr) return;
  const WsItem entry = FindDocItem(mission);
  if (entry == WS_NONE) return;
  if (mode_ == WS_MODE_FILES) {
    // The entry is made again by AddOpenMission.
    closeCopiesOf(entry);
    // The entry itself is deleted only in files mode; the other modes keep it and clear its
    // content.
    DeleteSubtree(entry, true);
  } else {
    removeMissionContent(mission, entry);
  }
  AddOpenMission(mission->Path());
}

void CWorkspaceTree::OnDocRenamed(IMission* mission, const std::string& newPath) {
  const WsItem entry = FindDocItem(mission);
  if (entry == WS_NONE) return;
  WsItemData* d = GetItemData(entry);
  // Renaming to the same path changes nothing, so the frame is not told.
  if (d->name == newPath) return;
  const std::string old = d->name;
  // The frame's selection drops the old path before the new one is added.
  FrameSend([&](IFrameSink& s) { s.DocSelRemove(old); });
  d->name = newPath;
  setText(entry, WsFileTitle(newPath));
  FrameSend([&](IFrameSink& s) { s.DocSelAdd(newPath); });
  SetCurrentPath(newPath.c_str(), true);
}

void CWorkspaceTree::OnObjChanged(int classCode, int code, int variant, int player,
                                  IMission* mission) {
  WsItem found = WS_NONE;
  const uint32_t packed = packCode(classCode, code);
  switch (classCode) {
    // Palette classes are found from the palette folder on; a non-negative variant then moves the
    // selection to the child with that variant.
    case 10: case 50: case 90: case 140: case 230: case 270: case 280: case 290: case 300:
    case 3001: case 3004: case 3006: case 3007: case 3008: {
      // From the palette folder on, through the categories that follow it.
      found = WsFindFrom(*this, missionFolder(mission, WS_PALETTE), [&](const WsItemData* d) {
        return d->hasValue && d->classCode == classCode && d->subKind == code;
      });
      if (found != WS_NONE && variant >= 0)
        for (WsItem c : Children(found))
          if (GetItemData(c)->variant == variant) {
            found = c;
            break;
          }
      break;
    }
    // These classes are searched among the player templates, beginning at the first player,
    // matching class, code and player.
    case 20: case 430: case 1000: {
      const WsItem players = missionFolder(mission, WS_PLAYERS);
      if (!Children(players).empty())
        found = WsFindFrom(*this, Children(players).front(), [&](const WsItemData* d) {
          return d->packed == packed && d->player == player && d->type >= WS_BUILDING_T &&
                 d->type <= WS_MINE_T;
        });
      break;
    }
    // These classes are searched among the artefact templates of the special objects.
    case 370: case 420: {
      const WsItem special = missionFolder(mission, WS_SPECIAL);
      if (!Children(special).empty())
        found = WsFindFrom(*this, Children(special).front(),
                       [&](const WsItemData* d) { return d->type == WS_ARTEFACT_T && d->packed == packed; });
      break;
    }
    default: break;
  }
  if (found == WS_NONE) return;
  // Player templates and artefacts are selected without being expanded or scrolled to.
  if (classCode != 20 && classCode != 430 && classCode != 1000 && classCode != 370 &&
      classCode != 420) {
    expand(found);
    firstVisible(found);
  }
  select(found);
  // The in-place copy, if any, selects the same item when it shows it.
  if (CWorkspaceTree* c = inPlaceCopy_.get())
    if (WsItem m = c->MirrorOf(found)) c->select(m);
}

void CWorkspaceTree::OnMediaAdd(const MediaItemRef& ref, IMissionDoc* doc) {
  int folderType = 0, type = 0;
  switch (ref.type) {
    // Only media types 1, 2 and 6 have a folder; other types are ignored.
    case 1: folderType = WS_PICTURES; type = WS_PICTURE; break;
    case 2: folderType = WS_SOUNDS; type = WS_SOUND; break;
    case 6: folderType = WS_SPRITES; type = WS_SPRITE; break;
    default: return;
  }
  const WsItem folder = missionFolder(missionOf(doc), folderType);
  if (folder == WS_NONE || ref.entry == nullptr) return;
  auto d = record(type);
  d->object = ref.entry;
  insertLast(folder, ref.entry->name, CEditorImages::DefaultImage(), std::move(d));
}

void CWorkspaceTree::OnMediaDel(const MediaItemRef& ref, IMissionDoc* doc) {
  const int folderType = ref.type == 1 ? WS_PICTURES : ref.type == 2 ? WS_SOUNDS
                         : ref.type == 6 ? WS_SPRITES : 0;
  // The item type is worked out for any media type, but it is only used once a folder type was
  // found.
  const int type = ref.type == 1 ? WS_PICTURE : ref.type == 2 ? WS_SOUND : WS_SPRITE;
  if (folderType == 0) return;
  DeleteSubtree(findInFolder(missionFolder(missionOf(doc), folderType), type, ref.entry), true);
}

void CWorkspaceTree::OnAdd66(NamedList* list, IMissionDoc* doc) {
  const WsItem folder = missionFolder(missionOf(doc), WS_TASK_LISTS);
  if (folder == WS_NONE || list == nullptr) return;
  auto d = record(WS_TASK_LIST);
  d->object = list;
  insertLast(folder, list->name, CEditorImages::DefaultImage(), std::move(d));
}

void CWorkspaceTree::OnAdd67(NamedList* list, IMissionDoc* doc) {
  const WsItem folder = missionFolder(missionOf(doc), WS_TASK_PLAY);
  if (folder == WS_NONE) return;
  // No null check here: the item gets the fixed text and keeps whatever list was passed.
  auto d = record(WS_TASK_PLAY_LIST);
  d->object = list;
  insertLast(folder, kv::stringText(kTaskPlayText), CEditorImages::DefaultImage(), std::move(d));
}

void CWorkspaceTree::OnAdd68(NamedList* list, IMissionDoc* doc) {
  const WsItem folder = missionFolder(missionOf(doc), WS_BRIEFINGS);
  if (folder == WS_NONE || list == nullptr) return;
  auto d = record(WS_BRIEF_LIST);
  d->object = list;
  insertLast(folder, list->name, CEditorImages::DefaultImage(), std::move(d));
}

void CWorkspaceTree::OnAdd73(IMission* mission) {
  const WsItem folder = missionFolder(mission, WS_OBJECTIVES);
  if (folder == WS_NONE) return;
  insertLast(folder, kv::stringText(kObjectivesText), CEditorImages::DefaultImage(),
             record(WS_OBJECTIVES_ITEM));
}

void CWorkspaceTree::OnTextAdd(IMission* mission) {
  const WsItem folder = missionFolder(mission, WS_TEXTS);
  if (folder == WS_NONE) return;
  auto d = record(WS_TEXT_LIST);
  // The record keeps the mission rather than a list object.
  d->mission = mission;
  insertLast(folder, kv::stringText(kTextListText), CEditorImages::DefaultImage(), std::move(d));
}

void CWorkspaceTree::OnAiItem(const AiItemNote& note, IMission* mission) {
  const WsItem ai = missionFolder(mission, WS_AI);
  if (ai == WS_NONE) return;
  if (note.kind == AI_RESULT_ARBITER) {
    insertArbiter(ai, static_cast<BossData*>(note.object));
    return;
  }
  if (note.kind != AI_RESULT_STRATEGY) return;
  WsItem computer = WS_NONE;
  for (WsItem c : Children(ai))
    if (Type(c) == WS_COMPUTER && GetItemData(c)->player == note.player) computer = c;
  if (computer == WS_NONE) return;
  auto* object = static_cast<PlrData*>(note.object);
  // Without a replaced object the strategy is new and is appended under the computer.
  if (note.replaced == nullptr) {
    insertStrategy(computer, object, GetItemData(computer)->side, note.player);
    return;
  }
  const WsItem item = findInFolder(computer, WS_STRATEGY, note.replaced);
  if (item == WS_NONE) return;
  // The same object saved again keeps its tactics; only its name may have changed.
  if (note.replaced != object) DeleteSubtree(item, false);
  // The item is retargeted either way, so the tree keeps pointing at the saved object.
  GetItemData(item)->object = object;
  setText(item, object != nullptr ? object->name() : std::string());
}

void CWorkspaceTree::OnAddFile(const std::string& path) { AddOpenMission(path); }

void CWorkspaceTree::OnRegionAdd(void* region, const std::string& name, bool select,
                                 IMission* mission) {
  const WsItem folder = missionFolder(mission, WS_REGIONS);
  if (folder == WS_NONE) return;
  auto d = record(WS_REGION);
  d->object = region;
  const WsItem item = insertLast(folder, name, CEditorImages::DefaultImage(), std::move(d));
  if (select) this->select(item);
}

void CWorkspaceTree::OnRegionDel(void* region, IMission* mission) {
  DeleteSubtree(findInFolder(missionFolder(mission, WS_REGIONS), WS_REGION, region), true);
}

void CWorkspaceTree::OnRegionName(void* region, const std::string& name, IMission* mission) {
  for (WsItem c : Children(missionFolder(mission, WS_REGIONS)))
    if (Type(c) == WS_REGION && GetItemData(c)->object == region) setText(c, name);
}

void CWorkspaceTree::OnPalette(IMission* mission) {
  const WsItem folder = missionFolder(mission, WS_PALETTE);
  if (folder == WS_NONE) return;
  DeleteSubtree(folder, false);
  fillPalette(folder, mission);
}

void CWorkspaceTree::OnAiDbItem(const AiItemNote& note, std::unique_ptr<PlrData>& object) {
  auto* db = dynamic_cast<CAiDBDoc*>(project_);
  if (mode_ != WS_MODE_AIDB || db == nullptr || !object) return;
  // The raw pointer is taken before ownership moves into the document, so tree items can still
  // point at the object afterwards.
  PlrData* raw = object.get();
  if (note.replaced != nullptr) {
    const int kind = raw->key();
    db->ReplaceItem(std::move(object), SArrPtr(), note.replaced, true);
    // The kind folder is found by the object's key in its packed value, and the replaced item
    // inside it is repointed and renamed.
    for (WsItem c : Children(Root()))
      if (Type(c) == WS_AIDB_KIND && GetItemData(c)->packed == static_cast<uint32_t>(kind))
        if (WsItem item = findInFolder(c, WS_AIDB_ITEM, note.replaced)) {
          GetItemData(item)->object = raw;
          setText(item, raw->name());
        }
  } else {
    db->AddItem(std::move(object), SArrPtr(), true);
  }
  db->SetModifiedFlag(true);
}

// ---- The pick tree ----

void CWorkspaceTree::FillPickTree(CWorkspaceTree& other) const {
  other.DeleteAll();
  auto copyOwn = [&](WsItem parent, WsItem from, IMission* mission) {
    // Records are copied, minus targets and script, and point at the given mission when there is
    // one.
    auto d = std::make_unique<WsItemData>(*GetItemData(from));
    d->targets.clear();
    d->script = nullptr;
    if (mission != nullptr) d->mission = mission;
    return other.insertLast(parent, Text(from), Icon(from), std::move(d));
  };
  if (mode_ == WS_MODE_AIDB) {
    other.mode_ = WS_MODE_AIDB;
    // The root's children, with everything below them.
    std::vector<std::pair<WsItem, WsItem>> stack;
    // Children are pushed in reverse, so the depth-first walk copies items in their original
    // order.
    for (auto it = Children(Root()).rbegin(); it != Children(Root()).rend(); ++it)
      stack.push_back({*it, WS_NONE});
    while (!stack.empty()) {
      auto [from, parent] = stack.back();
      stack.pop_back();
      const WsItem mine = copyOwn(parent, from, nullptr);
      for (auto it = Children(from).rbegin(); it != Children(from).rend(); ++it)
        stack.push_back({*it, mine});
    }
    return;
  }
  // Each top-level branch is searched for file entries without descending into them.
  for (WsItem entry : std::vector<WsItem>(Children(WS_NONE))) {
    std::vector<WsItem> entries;
    // File entries anywhere in the tree whose mission is open.
    std::vector<WsItem> stack{entry};
    while (!stack.empty()) {
      const WsItem i = stack.back();
      stack.pop_back();
      if (Type(i) == WS_FILE) {
        entries.push_back(i);
        continue;
      }
      const auto& kids = Children(i);
      stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    for (WsItem e : entries) {
      IMission* m = FindMissionDoc(GetItemData(e)->name);
      // Files whose mission is not open are left out of the pick tree.
      if (m == nullptr) continue;
      const WsItem me = copyOwn(WS_NONE, e, m);
      // Only the computers of the entry's AI folder are copied, each with its direct children;
      // deeper items such as tactics are not.
      for (WsItem c : Children(findChildType(e, WS_AI))) {
        if (Type(c) != WS_COMPUTER) continue;
        const WsItem mc = copyOwn(me, c, m);
        for (WsItem s : Children(c)) copyOwn(mc, s, m);
      }
    }
  }
}
