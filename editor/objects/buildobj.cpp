/*
 * Maps building codes 50..115 and sides 1..3 to sprite stems, base frames and per-direction frame
 * ranges through constant tables, and implements the building object on top of them. Create reads
 * the record into params_ and derives the object id, layer and cell rectangle. UpdateImage shows a
 * 2D "CONST" image, or plays the 3D rows that Rows builds from the tables. CheckPlacement adds a
 * resource-field test for the codes in kNeeds. OnMessage handles clicks, the gate link cursor,
 * level following, saving, player changes and the map export, and passes most messages on to
 * CMapObj.
 */
#include "editor/objects/buildobj.h"

#include <algorithm>
#include <array>

#include "editor/map/cellgrid.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/objview.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "editor/seams/viewhost.h"

namespace {

constexpr int kFirstCode = 50;
constexpr int kCodes = 66;  // 50..115
constexpr int kSides = 3;
constexpr int kDirections = 4;

// The stems of the building codes by side; the mask marks the sides whose stem has an
// animation sprite (bit side - 1).
struct Stem {
  // side is indexed by side - 1, and a null entry gives that side no 3D picture. For code 51 the
  // mask 3 sets bits 0 and 1, so sides 1 and 2 are animated; for code 83 the mask 4 marks only
  // side 3.
  int code;
  const char* side[kSides];
  unsigned animated;
};
// stemOf searches this list linearly. Code 56 has no entry, so BuildStem(56, side) is null for
// every side.
constexpr Stem kStems[] = {
    {50, {"dyaws", "dyabo", nullptr}, 0},       {51, {"repd", "repd", nullptr}, 3},
    {52, {"mfacws", "mfacbo", nullptr}, 3},     {53, {"rlabws", "rlabbo", nullptr}, 3},
    {54, {"sonarws", "sonarbo", nullptr}, 0},   {55, {"telews", "telebo", nullptr}, 3},
    {57, {"coriws", "coribo", nullptr}, 3},     {58, {"sublws", "sublbo", nullptr}, 3},
    {59, {"depo", "depo", nullptr}, 0},         {60, {"info", "info", nullptr}, 0},
    {61, {"despws", "despbo", nullptr}, 3},     {62, {"hfc", "hfc", nullptr}, 0},
    {63, {"sto", "sto", nullptr}, 0},           {64, {"worm", "worm", nullptr}, 0},
    {65, {"sha", "sha", nullptr}, 3},           {66, {"ultr", "ultr", nullptr}, 3},
    {67, {"psyh", "psyh", nullptr}, 3},         {68, {"plasm", "plasm", nullptr}, 0},
    {69, {"tls", "tls", nullptr}, 3},           {70, {"lla", "lla", nullptr}, 0},
    {71, {"cas", "cas", nullptr}, 0},           {72, {"psta", "psta", nullptr}, 0},
    {73, {"dol", "dol", nullptr}, 0},           {74, {"hla", "hla", nullptr}, 0},
    {75, {"emc", "emc", nullptr}, 0},           {76, {"iso", "iso", nullptr}, 0},
    {77, {"ppr", "ppr", nullptr}, 0},           {78, {"htec", "htec", nullptr}, 3},
    {79, {"mminews", "mminebo", nullptr}, 1},   {80, {"airws", "airbo", nullptr}, 3},
    {81, {"pca", "pca", nullptr}, 0},           {82, {"traws", "trabo", nullptr}, 0},
    {83, {nullptr, nullptr, "comh"}, 4},        {84, {nullptr, nullptr, "chmob"}, 4},
    {85, {nullptr, nullptr, "chmil"}, 4},       {86, {nullptr, nullptr, "chen"}, 4},
    {87, {nullptr, nullptr, "chre"}, 4},        {88, {nullptr, nullptr, "chdef"}, 4},
    {89, {nullptr, nullptr, "chpro"}, 4},       {90, {nullptr, nullptr, "chbio"}, 4},
    {91, {nullptr, nullptr, "ars"}, 4},         {92, {nullptr, nullptr, "plgen"}, 0},
    {93, {nullptr, nullptr, "bson"}, 4},        {94, {nullptr, nullptr, "corisi"}, 4},
    {95, {nullptr, nullptr, "econv"}, 0},       {96, {nullptr, nullptr, "silo"}, 0},
    {97, {nullptr, nullptr, "eacc"}, 0},        {98, {nullptr, nullptr, "rpr"}, 0},
    {99, {nullptr, nullptr, "recy"}, 0},        {100, {nullptr, nullptr, "siext"}, 4},
    {101, {nullptr, nullptr, "gosc"}, 0},       {102, {nullptr, nullptr, "gasc"}, 0},
    {103, {nullptr, nullptr, "para"}, 0},       {104, {nullptr, nullptr, "ionr"}, 0},
    {105, {nullptr, nullptr, "jump"}, 0},       {106, {nullptr, nullptr, "bioa"}, 0},
    {107, {nullptr, nullptr, "sipca"}, 0},      {108, {nullptr, nullptr, "gate"}, 0},
    {109, {nullptr, nullptr, "ifgen"}, 4},      {110, {nullptr, nullptr, "mrest"}, 0},
    {111, {"atelews", nullptr, nullptr}, 1},    {112, {nullptr, nullptr, "glsat"}, 4},
    {113, {nullptr, nullptr, "sipain"}, 0},     {114, {nullptr, nullptr, "vqb"}, 0},
    {115, {nullptr, nullptr, "qpara"}, 4},
};

// The frame of the side's base sprite, by building code from 50.
constexpr std::array<int, kCodes> kBaseFrames = {
    8,  6,  4,  2,  23, 0,  21, 25, 12, 9,  3,  7,  17, 11, 18, 28, 13, 5,  22, 16, 14, 26,
    10, 27, 24, 15, 19, 1,  20, 21, 29, 31, 30, 28, 14, 15, 16, 17, 18, 19, 20, 21, 29, 27,
    5,  36, 24, 0,  35, 23, 31, 9,  11, 10, 7,  4,  12, 2,  22, 32, 26, 32, 33, 34, 6,  30};

// The rows of the body and animation tables that the sprite set fills; every other entry is
// {0, 0} until the sprites say more.
struct Row {
  int code, side;
  BuildFrames d[kDirections];
};
constexpr Row kBodyRows[] = {
    {50, 1, {{0, 0}, {20, 20}, {0, 0}, {20, 20}}}, {50, 2, {{0, 0}, {17, 17}, {0, 0}, {17, 17}}},
    {51, 1, {{0, 0}, {1, 1}, {0, 0}, {1, 1}}},     {51, 2, {{2, 2}, {3, 3}, {2, 2}, {3, 3}}},
    {54, 1, {{0, 29}, {0, 29}, {0, 29}, {0, 29}}}, {54, 2, {{0, 29}, {0, 29}, {0, 29}, {0, 29}}},
    {82, 1, {{0, 10}, {11, 21}, {0, 10}, {11, 21}}},
    {82, 2, {{0, 10}, {11, 21}, {0, 10}, {11, 21}}},
};
// Code 83 side 3 is the only side-3 row, so other side-3 animated codes, such as 84, play frames
// {0, 0}.
constexpr Row kAniRows[] = {
    {51, 1, {{0, 9}, {0, 9}, {0, 9}, {0, 9}}},
    {51, 2, {{10, 19}, {10, 19}, {10, 19}, {10, 19}}},
    {57, 1, {{0, 19}, {20, 39}, {0, 19}, {20, 39}}},
    {57, 2, {{0, 19}, {0, 19}, {0, 19}, {0, 19}}},
    {83, 3, {{0, 19}, {0, 19}, {0, 19}, {0, 19}}},
};

// Flattens the rows into one compile-time array of 66 x 3 x 4 entries, at index 12 * (code - 50) +
// 4 * (side - 1) + d. For example, code 57, side 2, direction 1 lands on 12 * 7 + 4 + 1 = 89.
template <size_t N>
constexpr std::array<BuildFrames, kCodes * kSides * kDirections> table(const Row (&rows)[N]) {
  std::array<BuildFrames, kCodes * kSides * kDirections> t{};
  for (const Row& r : rows)
    for (int d = 0; d < kDirections; ++d)
      t[static_cast<size_t>(12 * (r.code - kFirstCode) + 4 * (r.side - 1) + d)] = r.d[d];
  return t;
}
constexpr auto kBodyTable = table(kBodyRows);
constexpr auto kAniTable = table(kAniRows);

// Codes whose body and id rows stand on frame 0.
constexpr int kStillBodies[] = {62, 63, 70, 71, 74, 75, 81, 102, 103, 107, 113};

const Stem* stemOf(int code) {
  for (const Stem& s : kStems)
    if (s.code == code) return &s;
  return nullptr;
}

BuildFrames frames(const std::array<BuildFrames, kCodes * kSides * kDirections>& t, int code,
                   int side, int d) {
  // Any code, side or direction outside the tables gives {0, 0} instead of reading past the array.
  if (code < kFirstCode || code >= kFirstCode + kCodes || side < 1 || side > kSides || d < 0 ||
      d >= kDirections)
    return {};
  return t[static_cast<size_t>(12 * (code - kFirstCode) + 4 * (side - 1) + d)];
}

// Pairs of {building code, resource kind}. NeededField returns the kind, or 0 for codes not
// listed.
constexpr int kNeeds[][2] = {{57, 221}, {94, 221}, {79, 222}, {97, 222}};

}  // namespace

const char* BuildStem(int code, int side) {
  const Stem* s = stemOf(code);
  // Null for an unknown code or side, and also for a side the stem leaves null, such as side 3 of
  // code 50.
  return s != nullptr && side >= 1 && side <= kSides ? s->side[side - 1] : nullptr;
}

bool BuildAnimated(int code, int side) {
  const Stem* s = stemOf(code);
  // Code 79 has mask 1, so only side 1 plays an animation; side 2 returns false even though it has
  // a stem.
  return s != nullptr && side >= 1 && side <= kSides && (s->animated & (1u << (side - 1))) != 0;
}

// Code 51 reads index 1 and gives frame 6; codes below 50 or above 115 give -1.
int BuildBaseFrame(int code) {
  return code >= kFirstCode && code < kFirstCode + kCodes
             ? kBaseFrames[static_cast<size_t>(code - kFirstCode)]
             : -1;
}

BuildFrames BuildBodyFrames(int code, int side, int d) { return frames(kBodyTable, code, side, d); }
BuildFrames BuildAniFrames(int code, int side, int d) { return frames(kAniTable, code, side, d); }

const char* BuildBaseSprite(int side) {
  return side == 1 ? "tlo_sha_ws" : side == 2 ? "tlo_sha_bo" : side == 3 ? "tlo_sha_si" : "";
}

int CBuildObj::NeededField(int code) {
  for (const auto& n : kNeeds)
    if (n[0] == code) return n[1];
  return 0;
}

// Returns no rows when there is no stem. Otherwise the base (15) shows a single frame, the body
// (14) and id (13) share the body range, and the animation (12) is added only when the mask marks
// the side. For example, code 57 side 2 at direction 1 gets body {0, 0}, since it has no body row,
// and animation {0, 19}.
ObjRows CBuildObj::Rows(int code, int side, int colourPlayer, int d) {
  const char* stem = BuildStem(code, side);
  if (stem == nullptr) return {};
  const std::string s = stem;
  const bool still = std::find(std::begin(kStillBodies), std::end(kStillBodies), code) !=
                     std::end(kStillBodies);
  const BuildFrames body = still ? BuildFrames{} : BuildBodyFrames(code, side, d);
  const int base = BuildBaseFrame(code);
  ObjRows rows{{15, BuildBaseSprite(side), base, base},
               {14, s + "_body", body.first, body.last},
               {13, ObjNameU(s + "_id", colourPlayer), body.first, body.last}};
  if (BuildAnimated(code, side)) {
    const BuildFrames ani = BuildAniFrames(code, side, d);
    rows.push_back({12, s + "_ani", ani.first, ani.last});
  }
  return rows;
}

int CBuildObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // A record that ObjTakeRecord rejects ends Create with 0, before any field below is set and
  // before the base Create runs.
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_BUILDING) != 0) return 0;
  params_.Set(OBJ_BLD_VALUE36, -1);
  classCode_ = params_.ClassCode();
  const int code = BuildingCode();
  // The code fills the high 16 bits and the class the low ones. Code 108 gives 108 << 16
  // (7077888), ORed with OBJ_CLASS_BUILDING.
  objectId_ = ((static_cast<uint32_t>(code) & 0xFFFF) << 16) | OBJ_CLASS_BUILDING;
  layer_ = NeededField(code) != 0 ? 1 : 0;
  // The rectangle's size is 2 when the record's size flag is 1, and 1 otherwise.
  pos_ = ObjCellRect(params_.Get(OBJ_BLD_X), params_.Get(OBJ_BLD_Y),
                     params_.SizeFlag() == 1 ? 2 : 1);
  level_ = ObjRecordLevel(params_.Get(OBJ_BLD_LEVEL));
  // The base Create runs last, after code, layer, rectangle and level are set from the record.
  return CMapObj::Create(doc, index, record, length);
}

void CBuildObj::UpdateImage(IObjView* view) {
  if (view == nullptr || doc_ == nullptr || params_.Empty()) return;
  const int colour = params_.Get(OBJ_BLD_COLOUR_PLAYER);
  if (mode_ == MAP_MODE_2D) {
    ObjShowImage2D(sprite_, view, doc_->MediaDb("Editor"),
                   ObjName("CONST", zoom_, Side(), SizeFlag()), colour,
                   doc_->MediaCache("Editor"));
  } else if (mode_ == MAP_MODE_3D && ready3d_) {
    PlaceSprite3D();
    // Rotation 1..4 becomes direction 0..3; a rotation outside that range, such as 7, is clamped
    // to 3.
    const int d = std::clamp(view->Rotation() - 1, 0, kDirections - 1);
    ObjPlayRows(sprite3d_, doc_->MediaCache("OBJECT"), Rows(BuildingCode(), Side(), colour, d));
    sprite3d_.MarkRow(15);
  }
}

void CBuildObj::MoveTo(int x, int y, IObjView* view) {
  // The base moves the object first; the record's coordinates follow so that a save writes the new
  // cell.
  CMapObj::MoveTo(x, y, view);
  params_.Set(OBJ_BLD_X, x);
  params_.Set(OBJ_BLD_Y, y);
}

int CBuildObj::CheckPlacement(DdPoint point, int level, IObjView* view) {
  if (!CMapObj::CheckPlacement(point, level, view)) return 0;
  const int need = NeededField(BuildingCode());
  // A building with no field requirement keeps whatever placement_ the base check left.
  if (need == 0) return IsPlaceable();
  const CCellGrid* grid = doc_ != nullptr ? doc_->CellGrid() : nullptr;
  // Only layer 0 is looked at, at the top-left cell of pos_ and at the requested level.
  const CMapObj* below = grid != nullptr ? grid->Get(pos_.left, pos_.top, level, 0) : nullptr;
  const ObjRecord* r = below != nullptr ? below->GetParams() : nullptr;
  // Placement is free only over a resource object of the required kind. Code 79 needs kind 222, so
  // a kind-221 field, an empty cell or any other object blocks it.
  placement_ = below != nullptr && below->ClassCode() == OBJ_CLASS_RESOURCE && r != nullptr &&
                       r->Get(OBJ_RES_KIND) == need
                   ? OBJ_PLACE_FREE
                   : OBJ_PLACE_BLOCKED;
  return IsPlaceable();
}

std::optional<ObjSpriteList> CBuildObj::GetSpriteList(int direction, int) {
  ObjRows rows = Rows(BuildingCode(), Side(), params_.Get(OBJ_BLD_COLOUR_PLAYER), direction);
  // Row 15, the side's base, is dropped, so the list holds only the body, id and animation rows.
  std::erase_if(rows, [](const ObjRow& r) { return r.row == 15; });
  return ObjRowList(rows);
}

ObjShowParam CBuildObj::GetShowParam() {
  ObjShowParam p = CMapObj::GetShowParam();
  ObjShowOwner(p, doc_, params_, classCode_, "CBuildObj", params_.Get(OBJ_BLD_COLOUR_PLAYER));
  return p;
}

void CBuildObj::linkCursor(const ObjMsg& msg) {
  const MouseRec* m = ObjMsgParam<MouseRec>(msg);
  // Only an unselected gate with an owner and a document reacts to the mouse.
  if (m == nullptr || BuildingCode() != BUILD_GATE || Selected() || owner_ == nullptr ||
      doc_ == nullptr)
    return;
  const bool linking = doc_->ToolMode() == 2;
  IViewHost* host = msg.view != nullptr ? msg.view->Host() : nullptr;
  if (HitTest({m->x, m->y}, nullptr, m->level)) {
    // In link mode, a hovered gate takes the capture unless it is the tool's object, already holds
    // the capture or is already linked. The link cursor is posted only after SetCapture succeeds.
    if (linking && doc_->ToolObject() != this && owner_->Capture() != this &&
        !doc_->IsLinked(this) && owner_->SetCapture(this) && host != nullptr)
      host->Post(ViewSetCursor{VIEW_CURSOR_LINK});
  } else if (linking && owner_->Capture() == this) {
    owner_->ReleaseCapture(this);
    if (host != nullptr) host->Post(ViewSetCursor{VIEW_CURSOR_ARROW});
  }
}

void CBuildObj::saveBuilding(MissionSaveContext& ctx) {
  // Each save pass is for one player; other players' buildings write nothing in it.
  if (params_.Player() != ctx.player) return;
  // The document later gives each linked gate its partner's number.
  const bool linked = BuildingCode() == BUILD_GATE && doc_ != nullptr && doc_->IsLinked(this);
  // Non-gates and unlinked gates write link 0; a linked gate writes ctx.next.
  params_.Set(OBJ_BLD_LINK, linked ? ctx.next : 0);
  ObjSaveRecord(ctx, "OBJ_", params_);
}

int CBuildObj::OnMessage(const ObjMsg& msg) {
  static constexpr ObjField kColour = OBJ_BLD_COLOUR_PLAYER;
  switch (msg.code) {
    case OBJ_MSG_LBUTTONDOWN: {
      const MouseRec* m = ObjMsgParam<MouseRec>(msg);
      // Selected objects and shift-clicks go on to the base handler.
      if (m == nullptr || Selected() || (m->flags & MOUSE_SHIFT) != 0) break;
      if (ObjPlacedClick(*this, msg))
        ObjTellClicked({OBJ_CLASS_BUILDING, BuildingCode(), -1, params_.Player()}, doc_, level_);
      // Returns 0 without calling the base handler, whether or not ObjPlacedClick succeeded.
      return 0;
    }
    case OBJ_MSG_MOUSEMOVE:
      linkCursor(msg);
      break;
    case OBJ_MSG_LEVEL:
      // The record's level follows the message only while followsLevel_ is set.
      if (followsLevel_) params_.Set(OBJ_BLD_LEVEL, ObjMsgInt(msg));
      break;
    case OBJ_MSG_SAVE_BUILDINGS:
      // Save messages return 0 and never reach the base handler, whether or not the building was
      // written.
      if (MissionSaveContext* ctx = ObjSaveContext(msg); ctx != nullptr && saved_ && !params_.Empty())
        saveBuilding(*ctx);
      return 0;
    case OBJ_MSG_PLAYER_MOVED:
      // The image is updated and redrawn only when ObjFollowPlayer returns true.
      if (ObjFollowPlayer(params_, &changedInPass_, msg, &kColour)) {
        CallUpdateImage(msg.view);
        Draw(msg.view, nullptr);
      }
      break;
    case OBJ_MSG_EXPORT_B:
      DrawToBitmap(ObjExportBitmap(msg));
      break;
    default:
      break;
  }
  // Every case that breaks, including mouse moves, player changes and export, also runs the base
  // handler.
  return CMapObj::OnMessage(msg);
}
