// Object records: the parameter record of a map object. The same bytes are the object's
// parameters, the data of its "OBJ_" record in a mission database (media type M_AOBJ, name
// "OBJ_" and eight digits) and the request that asks the mission document to create an object.
//
// Every record begins with a 20-byte head {class code, player slot (255 none), category (1 counts
// against the descriptor's unit limit, 2 everything else), reserved, size flag (0 one cell, 1
// 2 x 2 cells)}; the body depends on the class code, with the size of ObjRecordSize. Fields are
// named below as ObjField constants {offset, type, size}: read them with ObjRecord::Get and
// GetText, write them with Set and SetText. Positions are map cells unless a field says
// otherwise; levels are 0..5. Rectangles (x0, y0)..(x1, y1) are half-open.
//
// All entourage (decoration) elements of a mission are stored together in one class-10 record,
// the group record (EntourageGroupRecord).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/records/playerdesc.h"

// Class codes.
enum : int {
  OBJ_CLASS_ENTOURAGE = 10,
  OBJ_CLASS_BOAT = 20,
  OBJ_CLASS_FISH = 50,
  OBJ_CLASS_BOAT_COMPANION = 60,  // written beside each boat, never read back as an object
  OBJ_CLASS_RESOURCE = 90,
  OBJ_CLASS_SHARK = 140,
  OBJ_CLASS_CRACK_SITE = 230,
  OBJ_CLASS_CREATURE_A = 270,     // the four sea-bottom creature classes
  OBJ_CLASS_CREATURE_B = 280,
  OBJ_CLASS_CREATURE_C = 290,
  OBJ_CLASS_CREATURE_D = 300,
  OBJ_CLASS_ARTEFACT = 370,
  OBJ_CLASS_CONTAINER = 420,
  OBJ_CLASS_MINE = 430,
  OBJ_CLASS_BUILDING = 1000,
  OBJ_CLASS_CONTOUR_TOOL = 3001,
  OBJ_CLASS_START_POINT = 3002,
  OBJ_CLASS_ERASE_TOOL = 3003,
  OBJ_CLASS_STONE_TOOL = 3004,
  OBJ_CLASS_SELECTION_FRAME = 3005,
  OBJ_CLASS_CRACK_TOOL = 3006,
  OBJ_CLASS_TEXTURE_TOOL = 3007,
  OBJ_CLASS_CONTOUR_TOOL_2X2 = 3008,
  OBJ_CLASS_AREA_FRAME = 3009,
  OBJ_CLASS_REGION = 3011,
  OBJ_CLASS_LINK_LINE = 3013,
};

// Head values.
enum : int {
  OBJ_PLAYER_NONE = 255,
  OBJ_CATEGORY_UNIT = 1,   // boats and buildings: counted against the unit limit
  OBJ_CATEGORY_OTHER = 2,
};

// Record sizes.
constexpr size_t OBJ_HEAD_SIZE = 20;
constexpr size_t OBJ_ENTOURAGE_SIZE = 166;
constexpr size_t OBJ_BOAT_SIZE = 105;
constexpr size_t OBJ_FISH_SIZE = 40;
constexpr size_t OBJ_BOAT_COMPANION_SIZE = 40;
constexpr size_t OBJ_RESOURCE_SIZE = 40;
constexpr size_t OBJ_SHARK_SIZE = 52;
constexpr size_t OBJ_CRACK_SITE_SIZE = 56;
constexpr size_t OBJ_CREATURE_SIZE = 40;
constexpr size_t OBJ_ARTEFACT_SIZE = 337;
constexpr size_t OBJ_CONTAINER_SIZE = 341;
constexpr size_t OBJ_MINE_SIZE = 79;
constexpr size_t OBJ_BUILDING_SIZE = 87;
constexpr size_t OBJ_TOOL_SIZE = 40;          // 3001, 3004, 3007, 3008
constexpr size_t OBJ_START_POINT_SIZE = 101;
constexpr size_t OBJ_ERASE_TOOL_SIZE = 20;
constexpr size_t OBJ_FRAME_SIZE = 44;         // 3005, 3009
constexpr size_t OBJ_CRACK_TOOL_SIZE = 36;
constexpr size_t OBJ_REGION_SIZE = 63;
constexpr size_t OBJ_LINK_LINE_SIZE = 44;

// The record size of a class code; 0 for a code that has no record.
size_t ObjRecordSize(int classCode);

// A field: where it lies and how it is stored.
enum ObjFieldType : uint8_t { OBJ_U8, OBJ_I16, OBJ_I32, OBJ_TEXT };
struct ObjField {
  uint16_t offset;
  ObjFieldType type;
  uint16_t size;  // bytes: 1, 2, 4, or the text field's length
};
constexpr ObjField objU8(uint16_t at) { return {at, OBJ_U8, 1}; }
constexpr ObjField objI16(uint16_t at) { return {at, OBJ_I16, 2}; }
constexpr ObjField objI32(uint16_t at) { return {at, OBJ_I32, 4}; }
constexpr ObjField objText(uint16_t at, uint16_t size) { return {at, OBJ_TEXT, size}; }

// Head.
constexpr ObjField OBJ_CLASS_CODE = objI32(0);
constexpr ObjField OBJ_PLAYER = objI32(4);
constexpr ObjField OBJ_CATEGORY = objI32(8);
constexpr ObjField OBJ_SIZE_FLAG = objI32(16);

// 10 entourage element: position in 1/100 cell, height in 1/100 level.
constexpr ObjField OBJ_ENT_X = objI16(20);
constexpr ObjField OBJ_ENT_Y = objI16(22);
constexpr ObjField OBJ_ENT_HEIGHT = objI16(24);
constexpr ObjField OBJ_ENT_SPRITE = objText(26, 64);
constexpr ObjField OBJ_ENT_SPRITE2 = objText(90, 64);   // empty = none
constexpr ObjField OBJ_ENT_FRAME = objI32(154);         // the variant; -1 when each is a sprite
constexpr ObjField OBJ_ENT_GROUP_SIZE = objI32(158);    // size value of the group
constexpr ObjField OBJ_ENT_GROUP_KEY = objI32(162);

// 20 boat.
constexpr ObjField OBJ_BOAT_COLOUR_PLAYER = objI32(20);  // slot whose colours the boat shows
constexpr ObjField OBJ_BOAT_UNIT = objI32(24);           // unit code 1..40
constexpr ObjField OBJ_BOAT_X = objI16(28);
constexpr ObjField OBJ_BOAT_Y = objI16(30);
constexpr ObjField OBJ_BOAT_LEVEL = objI16(32);
constexpr ObjField OBJ_BOAT_NUMBER = objI16(34);         // within its player, written on save
constexpr ObjField OBJ_BOAT_NUMBER2 = objI16(36);        // the same number again
constexpr ObjField OBJ_BOAT_VALUE38 = objI16(38);        // 100 by default
constexpr ObjField OBJ_BOAT_VALUE50 = objI16(50);        // 1 by default
constexpr ObjField OBJ_BOAT_NAME = objText(54, 15);
constexpr ObjField OBJ_BOAT_FLAG69 = objU8(69);          // 1 by default

// 50 fish shoal.
constexpr ObjField OBJ_FISH_X = objI32(20);
constexpr ObjField OBJ_FISH_Y = objI32(24);
constexpr ObjField OBJ_FISH_LEVEL = objI32(28);
constexpr ObjField OBJ_FISH_KIND = objI32(36);           // 231..235

// 60 boat companion (head copied from the boat, category 1).
constexpr ObjField OBJ_COMP_BOAT_NUMBER = objI32(20);
constexpr ObjField OBJ_COMP_VALUE24 = objI32(24);        // 1
constexpr ObjField OBJ_COMP_VALUE28 = objI32(28);        // 1
constexpr ObjField OBJ_COMP_VALUE32 = objI32(32);        // 0
constexpr ObjField OBJ_COMP_BOAT_NUMBER2 = objI32(36);

// 90 resource field.
constexpr ObjField OBJ_RES_X = objI32(20);
constexpr ObjField OBJ_RES_Y = objI32(24);
constexpr ObjField OBJ_RES_LEVEL = objI32(28);
constexpr ObjField OBJ_RES_AMOUNT = objI32(32);
constexpr ObjField OBJ_RES_KIND = objI32(36);            // 221, 222 or 224

// 140 shark, with its patrol rectangle.
constexpr ObjField OBJ_SHARK_X = objI32(20);
constexpr ObjField OBJ_SHARK_Y = objI32(24);
constexpr ObjField OBJ_SHARK_LEVEL = objI32(28);
constexpr ObjField OBJ_SHARK_X0 = objI32(36);
constexpr ObjField OBJ_SHARK_Y0 = objI32(40);
constexpr ObjField OBJ_SHARK_X1 = objI32(44);
constexpr ObjField OBJ_SHARK_Y1 = objI32(48);

// 230 crack site.
constexpr ObjField OBJ_SITE_X = objI32(20);
constexpr ObjField OBJ_SITE_Y = objI32(24);
constexpr ObjField OBJ_SITE_LEVEL = objI32(28);
constexpr ObjField OBJ_SITE_VALUE44 = objI32(44);        // 2 by default
constexpr ObjField OBJ_SITE_VALUE48 = objI32(48);        // 5 by default
constexpr ObjField OBJ_SITE_SIZE = objI32(52);           // 0..2

// 270, 280, 290, 300 sea-bottom creature.
constexpr ObjField OBJ_CREATURE_X = objI32(20);
constexpr ObjField OBJ_CREATURE_Y = objI32(24);
constexpr ObjField OBJ_CREATURE_LEVEL = objI32(28);
constexpr ObjField OBJ_CREATURE_CODE = objI32(32);

// 370 artefact.
constexpr ObjField OBJ_ART_CODE = objI32(20);            // 253
constexpr ObjField OBJ_ART_TYPE = objI32(24);            // 1..3, the side whose picture it shows
constexpr ObjField OBJ_ART_NUMBER = objI32(28);          // 1..20
constexpr ObjField OBJ_ART_X = objI16(36);
constexpr ObjField OBJ_ART_Y = objI16(38);
constexpr ObjField OBJ_ART_LEVEL = objI16(40);
constexpr ObjField OBJ_ART_NAME = objText(50, 15);
constexpr ObjField OBJ_ART_TEXT = objText(65, 260);

// 420 container.
constexpr ObjField OBJ_CONT_CODE = objI32(20);           // 254
constexpr ObjField OBJ_CONT_TYPE = objI32(24);           // 1..3 (side)
constexpr ObjField OBJ_CONT_CONTENT = objI32(32);        // 0 none, 222, 221
constexpr ObjField OBJ_CONT_AMOUNT = objI32(36);
constexpr ObjField OBJ_CONT_X = objI16(40);
constexpr ObjField OBJ_CONT_Y = objI16(42);
constexpr ObjField OBJ_CONT_LEVEL = objI16(44);
constexpr ObjField OBJ_CONT_NAME = objText(54, 15);

// 430 mine.
constexpr ObjField OBJ_MINE_CODE = objI32(20);           // 166, 167, 175, 189
constexpr ObjField OBJ_MINE_X = objI32(24);
constexpr ObjField OBJ_MINE_Y = objI32(28);
constexpr ObjField OBJ_MINE_LEVEL = objI32(32);
constexpr ObjField OBJ_MINE_NAME = objText(48, 15);
constexpr ObjField OBJ_MINE_COLOUR_PLAYER = objI32(63);
constexpr ObjField OBJ_MINE_VALUE67 = objI32(67);        // -1 by default

// 1000 building.
constexpr ObjField OBJ_BLD_CODE = objI32(20);
constexpr ObjField OBJ_BLD_X = objI32(24);
constexpr ObjField OBJ_BLD_Y = objI32(28);
constexpr ObjField OBJ_BLD_LEVEL = objI32(32);
constexpr ObjField OBJ_BLD_VALUE36 = objI32(36);         // -1 by default
constexpr ObjField OBJ_BLD_COLOUR_PLAYER = objI32(40);   // number of the id sprite; 255 default
constexpr ObjField OBJ_BLD_NAME = objText(44, 15);
constexpr ObjField OBJ_BLD_LINK = objI32(59);            // link number of a gate
constexpr ObjField OBJ_BLD_VALUE63 = objI32(63);         // 100 by default
constexpr ObjField OBJ_BLD_VALUE67 = objI32(67);         // 100 by default

// 3001, 3008 contour tools and 3004, 3007 stone and texture tools: terrain squares.
constexpr ObjField OBJ_TOOL_X = objI32(20);
constexpr ObjField OBJ_TOOL_Y = objI32(24);
constexpr ObjField OBJ_TOOL_LEVEL = objI32(28);
constexpr ObjField OBJ_TOOL_KIND = objI32(32);
constexpr ObjField OBJ_TOOL_VARIANT = objI32(36);

// 3002 start point: a whole PlayerDesc from byte 20 (ObjRecord::StartPlayer).
constexpr size_t OBJ_START_PLAYER = 20;
constexpr ObjField OBJ_START_KIND = objU8(20 + PLR_KIND);
constexpr ObjField OBJ_START_NAME = objText(20 + PLR_NAME, PLR_NAME_SIZE);
constexpr ObjField OBJ_START_SIDE = objU8(20 + PLR_SIDE);
constexpr ObjField OBJ_START_SLOT = objU8(20 + PLR_SLOT);
constexpr ObjField OBJ_START_NUMBER = objU8(20 + PLR_NUMBER);
constexpr ObjField OBJ_START_X = objI32(20 + PLR_START_X);
constexpr ObjField OBJ_START_Y = objI32(20 + PLR_START_Y);
constexpr ObjField OBJ_START_LEVEL = objI32(20 + PLR_START_LEVEL);
constexpr ObjField OBJ_START_AI_BLOCK = objU8(20 + PLR_AI_BLOCK);

// 3005 selection frame and 3009 area frame.
constexpr ObjField OBJ_FRAME_X0 = objI32(20);
constexpr ObjField OBJ_FRAME_Y0 = objI32(24);
constexpr ObjField OBJ_FRAME_X1 = objI32(32);
constexpr ObjField OBJ_FRAME_Y1 = objI32(36);
constexpr ObjField OBJ_FRAME_LEVEL = objI32(40);

// 3006 crack tool.
constexpr ObjField OBJ_CRACK_X = objI32(20);
constexpr ObjField OBJ_CRACK_Y = objI32(24);
constexpr ObjField OBJ_CRACK_LEVEL = objI32(28);
constexpr ObjField OBJ_CRACK_VARIANT = objI32(32);

// 3011 region.
constexpr ObjField OBJ_REGION_X0 = objI32(20);
constexpr ObjField OBJ_REGION_Y0 = objI32(24);
constexpr ObjField OBJ_REGION_LEVEL0 = objI32(28);       // lower level
constexpr ObjField OBJ_REGION_X1 = objI32(32);
constexpr ObjField OBJ_REGION_Y1 = objI32(36);
constexpr ObjField OBJ_REGION_LEVEL1 = objI32(40);       // upper level
constexpr ObjField OBJ_REGION_NAME = objText(44, 15);
constexpr ObjField OBJ_REGION_VISIBLE = objI32(59);      // 1 = shown and editable

// 3013 link line.
constexpr ObjField OBJ_LINK_X0 = objI32(20);
constexpr ObjField OBJ_LINK_Y0 = objI32(24);
constexpr ObjField OBJ_LINK_LEVEL0 = objI32(28);
constexpr ObjField OBJ_LINK_X1 = objI32(32);
constexpr ObjField OBJ_LINK_Y1 = objI32(36);
constexpr ObjField OBJ_LINK_LEVEL1 = objI32(40);

// The fields of a class's body (after the head), in offset order; empty for a code without a
// record. For walking every field of a record.
std::span<const ObjField> ObjRecordFields(int classCode);

// One object record, owned. An empty record (no bytes) stands for "no record".
class ObjRecord {
 public:
  ObjRecord() = default;
  // A zeroed record of a class: its size from ObjRecordSize and the class code in the head; empty
  // for a code without a record.
  static ObjRecord OfClass(int classCode);

  // Reads a stored record: the class code from its head, then that class's size from `data`
  // (longer data is cut to it). Data shorter than the head or than the class's size, or a class
  // code without a record, raises -5 (returned when no frame is linked) and changes nothing;
  // 0 on success.
  int Read(const unsigned char* data, size_t length);

  bool Empty() const { return b_.empty(); }
  explicit operator bool() const { return !b_.empty(); }
  size_t Size() const { return b_.size(); }
  const unsigned char* Data() const { return b_.data(); }
  unsigned char* Data() { return b_.data(); }
  const std::vector<unsigned char>& Bytes() const { return b_; }

  int32_t ClassCode() const { return Get(OBJ_CLASS_CODE); }
  int32_t Player() const { return Get(OBJ_PLAYER); }
  int32_t Category() const { return Get(OBJ_CATEGORY); }
  int32_t SizeFlag() const { return Get(OBJ_SIZE_FLAG); }
  void SetClassCode(int32_t v) { Set(OBJ_CLASS_CODE, v); }
  void SetPlayer(int32_t v) { Set(OBJ_PLAYER, v); }
  void SetCategory(int32_t v) { Set(OBJ_CATEGORY, v); }
  void SetSizeFlag(int32_t v) { Set(OBJ_SIZE_FLAG, v); }

  // A number field (u8, i16 sign-extended, i32). A field that does not lie inside the record (a
  // field of another class, an empty record) reads 0 and is not written; a text field reads 0.
  int32_t Get(ObjField f) const;
  // Writes the low bits the field holds.
  void Set(ObjField f, int32_t v);
  // A text field: up to its first NUL, or the whole field when it has none; "" outside.
  std::string GetText(ObjField f) const;
  // Written NUL-terminated and cut to the field (size - 1 bytes at most), the rest zero.
  void SetText(ObjField f, std::string_view text);

  // The PlayerDesc that a start point carries from byte 20; a zeroed one when the record is too
  // short to hold it.
  PlayerDesc StartPlayer() const;
  void SetStartPlayer(const PlayerDesc& player);

  bool operator==(const ObjRecord&) const = default;

 private:
  bool holds(ObjField f) const;
  std::vector<unsigned char> b_;
};

// The group record that stores every entourage element of a mission: head {10, 255, 2, 0, 0},
// at 20 the i32 element count n, from 24 the n elements of 146 bytes (bytes 20..165 of each
// element's record), then 146 zero bytes: 170 + 146 n bytes, stored with pack method 1.
constexpr size_t ENT_GROUP_COUNT = 20;
constexpr size_t ENT_GROUP_ELEMENTS = 24;
constexpr size_t ENT_ELEMENT_SIZE = OBJ_ENTOURAGE_SIZE - OBJ_HEAD_SIZE;  // 146
constexpr size_t ENT_GROUP_EMPTY_SIZE = ENT_GROUP_ELEMENTS + ENT_ELEMENT_SIZE;  // 170
static_assert(ENT_ELEMENT_SIZE == 146 && ENT_GROUP_EMPTY_SIZE == 170);
constexpr int ENT_GROUP_PACK_METHOD = 1;

class EntourageGroupRecord {
 public:
  // No elements: the 170-byte record with its head.
  EntourageGroupRecord();

  // Takes a stored group record. A negative count, or a count n for which the data is shorter
  // than 170 + 146 n bytes, raises -5 (returned when no frame is linked) and changes nothing; 0 on
  // success. What follows the elements is read as the zero tail and written back as zeros.
  int Read(const unsigned char* data, size_t length);

  int Count() const;
  // Appends bytes 20..165 of a 166-byte element record. A record of another size raises -5
  // (returned when no frame is linked) and appends nothing; 0 on success.
  int Append(const ObjRecord& element);
  // Element i (0..Count()-1) as its 166-byte record, its head taken from the group's head; empty
  // outside.
  ObjRecord Element(int i) const;

  // The stored bytes, 170 + 146 n long.
  const std::vector<unsigned char>& Bytes() const { return b_; }

 private:
  std::vector<unsigned char> b_;
};
