/*
 * Gives every object class code its record size and its ordered body fields through one table, and
 * builds on that table the byte access of ObjRecord and EntourageGroupRecord. ObjRecordSize and
 * ObjRecordFields look a code up in kLayouts; compile-time checks keep each class's fields inside
 * its record and apart from one another. ObjRecord reads and writes a field only when the field
 * lies inside its current bytes, so a field of another class reads 0 and writes nothing. The group
 * record holds its count at byte 20, packed 146-byte element bodies from byte 24 and a 146-byte
 * zero tail at the end, which Append keeps behind each new element.
 */
#include "editor/records/objrecord.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ai/ai_objarr.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

// One row of kLayouts: a class code, its whole record size including the 20-byte head, and its
// body fields in offset order.
struct ClassLayout {
  int classCode;
  size_t size;
  std::span<const ObjField> fields;
};

constexpr ObjField kEntourage[] = {OBJ_ENT_X,       OBJ_ENT_Y,          OBJ_ENT_HEIGHT,
                                   OBJ_ENT_SPRITE,  OBJ_ENT_SPRITE2,    OBJ_ENT_FRAME,
                                   OBJ_ENT_GROUP_SIZE, OBJ_ENT_GROUP_KEY};
constexpr ObjField kBoat[] = {OBJ_BOAT_COLOUR_PLAYER, OBJ_BOAT_UNIT,    OBJ_BOAT_X,
                              OBJ_BOAT_Y,             OBJ_BOAT_LEVEL,   OBJ_BOAT_NUMBER,
                              OBJ_BOAT_NUMBER2,       OBJ_BOAT_VALUE38, OBJ_BOAT_VALUE50,
                              OBJ_BOAT_NAME,          OBJ_BOAT_FLAG69};
constexpr ObjField kFish[] = {OBJ_FISH_X, OBJ_FISH_Y, OBJ_FISH_LEVEL, OBJ_FISH_KIND};
constexpr ObjField kCompanion[] = {OBJ_COMP_BOAT_NUMBER, OBJ_COMP_VALUE24, OBJ_COMP_VALUE28,
                                   OBJ_COMP_VALUE32, OBJ_COMP_BOAT_NUMBER2};
constexpr ObjField kResource[] = {OBJ_RES_X, OBJ_RES_Y, OBJ_RES_LEVEL, OBJ_RES_AMOUNT,
                                  OBJ_RES_KIND};
constexpr ObjField kShark[] = {OBJ_SHARK_X,  OBJ_SHARK_Y,  OBJ_SHARK_LEVEL, OBJ_SHARK_X0,
                               OBJ_SHARK_Y0, OBJ_SHARK_X1, OBJ_SHARK_Y1};
constexpr ObjField kSite[] = {OBJ_SITE_X,       OBJ_SITE_Y,       OBJ_SITE_LEVEL,
                              OBJ_SITE_VALUE44, OBJ_SITE_VALUE48, OBJ_SITE_SIZE};
constexpr ObjField kCreature[] = {OBJ_CREATURE_X, OBJ_CREATURE_Y, OBJ_CREATURE_LEVEL,
                                  OBJ_CREATURE_CODE};
constexpr ObjField kArtefact[] = {OBJ_ART_CODE, OBJ_ART_TYPE,  OBJ_ART_NUMBER,
                                  OBJ_ART_X,    OBJ_ART_Y,     OBJ_ART_LEVEL,
                                  OBJ_ART_NAME, OBJ_ART_TEXT};
constexpr ObjField kContainer[] = {OBJ_CONT_CODE, OBJ_CONT_TYPE, OBJ_CONT_CONTENT,
                                   OBJ_CONT_AMOUNT, OBJ_CONT_X,  OBJ_CONT_Y,
                                   OBJ_CONT_LEVEL, OBJ_CONT_NAME};
constexpr ObjField kMine[] = {OBJ_MINE_CODE, OBJ_MINE_X,    OBJ_MINE_Y,
                              OBJ_MINE_LEVEL, OBJ_MINE_NAME, OBJ_MINE_COLOUR_PLAYER,
                              OBJ_MINE_VALUE67};
constexpr ObjField kBuilding[] = {OBJ_BLD_CODE,  OBJ_BLD_X,      OBJ_BLD_Y,
                                  OBJ_BLD_LEVEL, OBJ_BLD_VALUE36, OBJ_BLD_COLOUR_PLAYER,
                                  OBJ_BLD_NAME,  OBJ_BLD_LINK,   OBJ_BLD_VALUE63,
                                  OBJ_BLD_VALUE67};
constexpr ObjField kTool[] = {OBJ_TOOL_X, OBJ_TOOL_Y, OBJ_TOOL_LEVEL, OBJ_TOOL_KIND,
                              OBJ_TOOL_VARIANT};
constexpr ObjField kStart[] = {OBJ_START_KIND,   OBJ_START_NAME, OBJ_START_SIDE,
                               OBJ_START_SLOT,   OBJ_START_NUMBER, OBJ_START_X,
                               OBJ_START_Y,      OBJ_START_LEVEL, OBJ_START_AI_BLOCK};
constexpr ObjField kFrame[] = {OBJ_FRAME_X0, OBJ_FRAME_Y0, OBJ_FRAME_X1, OBJ_FRAME_Y1,
                               OBJ_FRAME_LEVEL};
constexpr ObjField kCrackTool[] = {OBJ_CRACK_X, OBJ_CRACK_Y, OBJ_CRACK_LEVEL,
                                   OBJ_CRACK_VARIANT};
constexpr ObjField kRegion[] = {OBJ_REGION_X0, OBJ_REGION_Y0,     OBJ_REGION_LEVEL0,
                                OBJ_REGION_X1, OBJ_REGION_Y1,     OBJ_REGION_LEVEL1,
                                OBJ_REGION_NAME, OBJ_REGION_VISIBLE};
constexpr ObjField kLink[] = {OBJ_LINK_X0, OBJ_LINK_Y0, OBJ_LINK_LEVEL0,
                              OBJ_LINK_X1, OBJ_LINK_Y1, OBJ_LINK_LEVEL1};

// Several codes share one field list (the four creature classes, the four terrain tools, both
// frames); the erase tool has no body, so its record is only the head.
constexpr ClassLayout kLayouts[] = {
    {OBJ_CLASS_ENTOURAGE, OBJ_ENTOURAGE_SIZE, kEntourage},
    {OBJ_CLASS_BOAT, OBJ_BOAT_SIZE, kBoat},
    {OBJ_CLASS_FISH, OBJ_FISH_SIZE, kFish},
    {OBJ_CLASS_BOAT_COMPANION, OBJ_BOAT_COMPANION_SIZE, kCompanion},
    {OBJ_CLASS_RESOURCE, OBJ_RESOURCE_SIZE, kResource},
    {OBJ_CLASS_SHARK, OBJ_SHARK_SIZE, kShark},
    {OBJ_CLASS_CRACK_SITE, OBJ_CRACK_SITE_SIZE, kSite},
    {OBJ_CLASS_CREATURE_A, OBJ_CREATURE_SIZE, kCreature},
    {OBJ_CLASS_CREATURE_B, OBJ_CREATURE_SIZE, kCreature},
    {OBJ_CLASS_CREATURE_C, OBJ_CREATURE_SIZE, kCreature},
    {OBJ_CLASS_CREATURE_D, OBJ_CREATURE_SIZE, kCreature},
    {OBJ_CLASS_ARTEFACT, OBJ_ARTEFACT_SIZE, kArtefact},
    {OBJ_CLASS_CONTAINER, OBJ_CONTAINER_SIZE, kContainer},
    {OBJ_CLASS_MINE, OBJ_MINE_SIZE, kMine},
    {OBJ_CLASS_BUILDING, OBJ_BUILDING_SIZE, kBuilding},
    {OBJ_CLASS_CONTOUR_TOOL, OBJ_TOOL_SIZE, kTool},
    {OBJ_CLASS_START_POINT, OBJ_START_POINT_SIZE, kStart},
    {OBJ_CLASS_ERASE_TOOL, OBJ_ERASE_TOOL_SIZE, {}},
    {OBJ_CLASS_STONE_TOOL, OBJ_TOOL_SIZE, kTool},
    {OBJ_CLASS_SELECTION_FRAME, OBJ_FRAME_SIZE, kFrame},
    {OBJ_CLASS_CRACK_TOOL, OBJ_CRACK_TOOL_SIZE, kCrackTool},
    {OBJ_CLASS_TEXTURE_TOOL, OBJ_TOOL_SIZE, kTool},
    {OBJ_CLASS_CONTOUR_TOOL_2X2, OBJ_TOOL_SIZE, kTool},
    {OBJ_CLASS_AREA_FRAME, OBJ_FRAME_SIZE, kFrame},
    {OBJ_CLASS_REGION, OBJ_REGION_SIZE, kRegion},
    {OBJ_CLASS_LINK_LINE, OBJ_LINK_LINE_SIZE, kLink},
};

// Every field lies inside its record, after the head, and after the field before it.
constexpr bool layoutsSound() {
  for (const ClassLayout& l : kLayouts) {
    size_t end = OBJ_HEAD_SIZE;
    for (const ObjField& f : l.fields) {
      // A field may start exactly where the one before it ends, and gaps are allowed: the boat's
      // VALUE38 ends at 40 and VALUE50 starts at 50.
      if (f.offset < end || f.offset + f.size > l.size) return false;
      end = f.offset + f.size;
    }
  }
  return true;
}
static_assert(layoutsSound(), "an object record field overlaps another or its record's end");
// The start point's embedded PlayerDesc must end exactly at the record's end: 20 + 81 = 101.
static_assert(OBJ_START_PLAYER + PLAYER_DESC_SIZE == OBJ_START_POINT_SIZE);

// Linear search that returns the first row with the code; null for an unknown code, which the two
// lookups below turn into size 0 and an empty span.
const ClassLayout* layoutOf(int classCode) {
  for (const ClassLayout& l : kLayouts)
    if (l.classCode == classCode) return &l;
  return nullptr;
}

}  // namespace

size_t ObjRecordSize(int classCode) {
  const ClassLayout* l = layoutOf(classCode);
  return l != nullptr ? l->size : 0;
}

std::span<const ObjField> ObjRecordFields(int classCode) {
  const ClassLayout* l = layoutOf(classCode);
  return l != nullptr ? l->fields : std::span<const ObjField>();
}

// ---- ObjRecord ----

ObjRecord ObjRecord::OfClass(int classCode) {
  ObjRecord r;
  const size_t size = ObjRecordSize(classCode);
  // An unknown code yields the empty record that stands for "no record".
  if (size == 0) return r;
  r.b_.assign(size, 0);
  // The class code is written only after the bytes exist, because Set does nothing on a field
  // outside the record.
  r.SetClassCode(classCode);
  return r;
}

int ObjRecord::Read(const unsigned char* data, size_t length) {
  if (data == nullptr || length < OBJ_HEAD_SIZE) return EXC_RAISE(ERR_INVDATA);
  // The size comes from the class code in the data's own head; longer data is cut, so 60 bytes of
  // class 50 keep only the first 40.
  const size_t size = ObjRecordSize(kv::getI32(data));
  if (size == 0 || length < size) return EXC_RAISE(ERR_INVDATA);
  // Both checks come before this line, so a failed read leaves the old bytes in place.
  b_.assign(data, data + size);
  return 0;
}

// The test behind every accessor: the whole field must fit the current byte count, so an empty
// record holds no field at all.
bool ObjRecord::holds(ObjField f) const { return kv::rangeInside(f.offset, f.size, b_.size()); }

int32_t ObjRecord::Get(ObjField f) const {
  if (!holds(f)) return 0;
  const unsigned char* p = b_.data() + f.offset;
  switch (f.type) {
    case OBJ_U8:
      return p[0];
    case OBJ_I16:
      return kv::getI16(p);
    case OBJ_I32:
      return kv::getI32(p);
    case OBJ_TEXT:
      // Text fields are read through GetText; a number read of one falls through to 0.
      break;
  }
  return 0;
}

void ObjRecord::Set(ObjField f, int32_t v) {
  if (!holds(f)) return;
  unsigned char* p = b_.data() + f.offset;
  switch (f.type) {
    case OBJ_U8:
      p[0] = static_cast<unsigned char>(v);
      break;
    case OBJ_I16:
      // Only the low 16 bits are kept: 70000 is stored as 4464.
      kv::putI16(p, static_cast<int16_t>(v));
      break;
    case OBJ_I32:
      kv::putI32(p, v);
      break;
    case OBJ_TEXT:
      break;
  }
}

std::string ObjRecord::GetText(ObjField f) const {
  if (f.type != OBJ_TEXT || !holds(f)) return std::string();
  return aiGetName(b_.data() + f.offset, f.size);
}

void ObjRecord::SetText(ObjField f, std::string_view text) {
  // A field of size 0 has no room even for the terminating NUL, so nothing is written; the copy
  // into std::string gives aiPutName a terminated string.
  if (f.type != OBJ_TEXT || !holds(f) || f.size == 0) return;
  aiPutName(b_.data() + f.offset, f.size, std::string(text).c_str());
}

PlayerDesc ObjRecord::StartPlayer() const {
  PlayerDesc p;
  // A record too short to carry the player leaves the default-constructed PlayerDesc.
  if (kv::rangeInside(OBJ_START_PLAYER, PLAYER_DESC_SIZE, b_.size()))
    p.Read(b_.data() + OBJ_START_PLAYER, PLAYER_DESC_SIZE);
  return p;
}

void ObjRecord::SetStartPlayer(const PlayerDesc& player) {
  if (kv::rangeInside(OBJ_START_PLAYER, PLAYER_DESC_SIZE, b_.size()))
    player.Write(b_.data() + OBJ_START_PLAYER);
}

// ---- EntourageGroupRecord ----

EntourageGroupRecord::EntourageGroupRecord() : b_(ENT_GROUP_EMPTY_SIZE, 0) {
  // Only the head is set here; the count at byte 20 and the 146-byte tail are already zero from
  // the vector's construction.
  kv::putI32(b_.data() + OBJ_CLASS_CODE.offset, OBJ_CLASS_ENTOURAGE);
  kv::putI32(b_.data() + OBJ_PLAYER.offset, OBJ_PLAYER_NONE);
  kv::putI32(b_.data() + OBJ_CATEGORY.offset, OBJ_CATEGORY_OTHER);
}

int EntourageGroupRecord::Read(const unsigned char* data, size_t length) {
  if (data == nullptr || length < ENT_GROUP_ELEMENTS) return EXC_RAISE(ERR_INVDATA);
  // The count is read after only 24 bytes are known; the check below divides the spare length
  // instead of multiplying n, so a huge count cannot overflow.
  const int32_t n = kv::getI32(data + ENT_GROUP_COUNT);
  // The count must fit the length the record has by its format: the elements and the tail.
  if (n < 0 || length < ENT_GROUP_EMPTY_SIZE ||
      (length - ENT_GROUP_EMPTY_SIZE) / ENT_ELEMENT_SIZE < static_cast<uint32_t>(n))
    return EXC_RAISE(ERR_INVDATA);
  // Bytes in use are 24 + 146 n; for n = 2 that is 316, and the new buffer of 462 = 170 + 146 * 2
  // gets a zero tail whatever the input held there.
  const size_t used = ENT_GROUP_ELEMENTS + ENT_ELEMENT_SIZE * static_cast<size_t>(n);
  std::vector<unsigned char> b(used + ENT_ELEMENT_SIZE, 0);
  std::memcpy(b.data(), data, used);
  // Swapped in only after every check, so a failed read leaves the old group intact.
  b_.swap(b);
  return 0;
}

int EntourageGroupRecord::Count() const { return kv::getI32(b_.data() + ENT_GROUP_COUNT); }

int EntourageGroupRecord::Append(const ObjRecord& element) {
  // The element's own 20-byte head is dropped; only its 146-byte body is stored.
  if (element.Size() != OBJ_ENTOURAGE_SIZE) return EXC_RAISE(ERR_INVDATA);
  const int n = Count();
  // The zero tail moves on behind the new element.
  const size_t at = ENT_GROUP_ELEMENTS + ENT_ELEMENT_SIZE * static_cast<size_t>(n);
  // Growing by one element turns the old tail into the new element's place and leaves fresh zeros
  // behind it: for n = 0 the element fills bytes 24..169 and the tail becomes 170..315.
  b_.resize(b_.size() + ENT_ELEMENT_SIZE, 0);
  std::memcpy(b_.data() + at, element.Data() + OBJ_HEAD_SIZE, ENT_ELEMENT_SIZE);
  // The count is raised last; it is the only index into the packed bodies, so it must match the
  // bodies actually written.
  kv::putI32(b_.data() + ENT_GROUP_COUNT, n + 1);
  return 0;
}

ObjRecord EntourageGroupRecord::Element(int i) const {
  // Out of range, including any index into an empty group, gives the empty record.
  if (i < 0 || i >= Count()) return ObjRecord();
  // Sized as an element whatever class the group's head names: the head is taken as stored.
  ObjRecord r = ObjRecord::OfClass(OBJ_CLASS_ENTOURAGE);
  std::memcpy(r.Data(), b_.data(), OBJ_HEAD_SIZE);
  // Element i's body starts at 24 + 146 i, so element 1 is copied from byte 170.
  std::memcpy(r.Data() + OBJ_HEAD_SIZE,
              b_.data() + ENT_GROUP_ELEMENTS + ENT_ELEMENT_SIZE * static_cast<size_t>(i),
              ENT_ELEMENT_SIZE);
  return r;
}
