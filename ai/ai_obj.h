// The AI objects the compiler builds and the game reads: arbiters (BossData), strategies
// (PlrData, also used for assistants and opponents), tactics (TactData), fleets (FltData) and
// event lists (EventData with their EventItems).
//
// Every object is a flat head of a fixed size whose scalar fields sit at fixed offsets, plus the
// arrays and objects it owns. Packed, an object is one self-contained block: its head, then the
// packed data from the head's last byte on (the data start), then one unused byte. All offsets
// in a block count from the data start. A live object keeps its head bytes as they will be stored
// (total size = head size, state 2); the words that describe owned parts (array slots, references,
// offsets and lengths) are written when it is packed: a reference word is 1 when the part is
// present and 0 when not.
//
// Every operation named after its kind (BossDataCreate, ...) is guarded: a raised code frees
// what the operation made, is reported when the program keeps reports, and is raised again.
// Unpacking checks every offset, length and count against the block: a block that does not hold
// together raises -5 and nothing is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ai/ai_erc.h"
#include "ai/ai_objarr.h"
#include "ai/ercitem.h"

// Type tags at the start of fleet, tactic and strategy heads (a strategy carries the tactic's).
constexpr int32_t AI_TAG_FLEET = 900;
constexpr int32_t AI_TAG_TACTIC = 910;

// The state byte: live objects own their parts, packed blocks own nothing.
constexpr uint8_t AI_STATE_LIVE = 2;
constexpr uint8_t AI_STATE_PACKED = 0;

// Length of name fields; names keep at most one byte less.
constexpr size_t AI_NAME_SIZE = 64;
// Where the common fields of the heads that start with a type tag sit.
constexpr size_t AI_TAGGED_TOTAL = 20;
constexpr size_t AI_TAGGED_STATE = 24;
constexpr size_t AI_TAGGED_ID = 25;
constexpr size_t AI_TAGGED_NAME = 27;

// One event: 27 bytes stored in the events array of its list.
struct EventItem {
  static constexpr size_t kSize = 27;
  enum : size_t { kKind = 0, kValue = 1, kToken = 5, kCondition = 9, kSteps = 15 };

  std::array<unsigned char, kSize> head{};
  // Indices of the expression items where the event's statements begin (2-byte elements).
  std::unique_ptr<AiDArr> steps;

  int32_t value() const;
  void setValue(int32_t v);
  int32_t token() const;
  void setToken(int32_t t);
  // Index of the first item of the event's condition; -1 while it has none.
  int16_t condition() const;
  void setCondition(int16_t index);
  uint32_t stepCount() const { return steps ? steps->count() : 0; }
  uint16_t step(uint32_t index) const;
  // Appends a statement start; returns its index in the statement list.
  uint32_t AddStep(uint16_t start);
};

// An event list: string constants, events and the expression items their code is made of.
struct EventData {
  static constexpr size_t kHead = 1183;
  enum : size_t {
    kKind = 0,
    kTotal = 1,
    kState = 5,
    kName = 6,
    kStrings = 1110,
    kEvents = 1122,
    kExprCapacity = 1134,
    kExprCount = 1138,
    kExprItems = 1142,
    kExprOffset = 1146,
  };

  std::array<unsigned char, kHead> head{};
  std::unique_ptr<AiStrings> strings;
  std::unique_ptr<AiList<EventItem>> events;
  // The code of all its events; its capacity is stored with the list.
  ErcArray exprs;

  std::string name() const;
  // Replaces the name (at most 63 bytes; the field is cleared first).
  void setName(const char* name);
  // Index of an equal string constant, else of the text appended.
  uint32_t AddString(const char* text);
  // Moves the event into the list; returns its index.
  uint32_t AddEvent(std::unique_ptr<EventItem> item);
};

// Fleet orders: each sets fields of the fleet head from the statement's numeric arguments.
enum class FltOrder {
  CanChangeStaff,
  HomePosition,
  GatherRC,
  Patrol,
  Raid,
  Help,
  GuardZones,
  RepairStaff,
  Offensive,
  Build,
};

struct FltData {
  static constexpr size_t kHead = 608;
  enum : size_t {
    kTag = 0,
    kTotal = AI_TAGGED_TOTAL,
    kState = AI_TAGGED_STATE,
    kId = AI_TAGGED_ID,
    kName = AI_TAGGED_NAME,
    kParamA = 91,
    kParamB = 95,
    kParamC = 97,
    kSlots = 491,
    kBuild = 575,
  };
  static constexpr size_t kSlotCount = 7;
  // The slots the compiler fills; the others are carried through as they are.
  enum : size_t { kStaff = 0, kPatrol = 2, kZones = 3 };
  static constexpr uint32_t kStaffSize = 44, kPatrolSize = 20, kZoneSize = 12;
  static constexpr int32_t kNoLimit = 0x3FFFFFFF;

  std::array<unsigned char, kHead> head{};
  std::array<std::unique_ptr<AiDArr>, kSlotCount> slots;

  std::string name() const;
  int16_t id() const;
  // Sets the order's fields from its arguments i0, i1, ... (-52 when too few are given).
  void SetOrder(FltOrder order, std::span<const int32_t> args);
  // Appends a staff entry from i0..i7 and the text (at most 14 bytes); returns its index.
  uint32_t PutInStaff(std::span<const int32_t> args, const char* text);
  // Appends a patrol point from i0..i7; returns its index.
  uint32_t SetPatrolPoint(std::span<const int32_t> args);
  // Appends a zone from i0..i5; returns its index.
  uint32_t SetZone(std::span<const int32_t> args);
};

// An entry of a tactic's fleet list: the first stored word and the fleet it refers to.
struct FleetEntry {
  uint32_t word0 = 0;
  std::unique_ptr<FltData> fleet;
};

struct TactData {
  static constexpr size_t kHead = 268;
  enum : size_t {
    kTag = 0,
    kTotal = AI_TAGGED_TOTAL,
    kState = AI_TAGGED_STATE,
    kId = AI_TAGGED_ID,
    kName = AI_TAGGED_NAME,
    kParam = 92,
    kSlots = 133,
    kFleetCount = 261,
    kFleetsOffset = 263,
  };
  static constexpr uint32_t kFleetEntrySize = 8;

  std::array<unsigned char, kHead> head{};
  // Slot 0.
  std::unique_ptr<AiList<FleetEntry>> fleets;
  // Slots 1 to 7: never made by the compiler, carried through as they are.
  std::array<std::unique_ptr<AiDArr>, 7> more;

  std::string name() const;
  int16_t id() const;
  // The tactic takes the fleet over; returns the entry's index.
  uint32_t AddFleet(std::unique_ptr<FltData> fleet);
};

// An entry of a strategy's tactic list. An external entry (flag not 0) refers to a tactic kept
// elsewhere: it is never unpacked, and its stored words are written back as they were read.
struct TactEntry {
  uint32_t storedRef = 0;
  int32_t external = 0;
  int32_t offset = 0;
  int32_t length = 0;
  std::unique_ptr<TactData> tactic;
};

struct PlrData {
  static constexpr size_t kHead = 299;
  enum : size_t {
    kTag = 0,
    kTotal = AI_TAGGED_TOTAL,
    kState = AI_TAGGED_STATE,
    kKey = AI_TAGGED_ID,
    kName = AI_TAGGED_NAME,
    kShortName = 91,
    kEnemyValue = 109,
    kEnemy = 113,
    kStroke = 163,
    kSlots = 194,
    kEventsOffset = 254,
    kEventsLength = 258,
    kEvents = 262,
    kSideMask = 266,
  };
  static constexpr size_t kShortNameSize = 12;
  static constexpr uint32_t kTactEntrySize = 16;

  std::array<unsigned char, kHead> head{};
  // Slot 0.
  std::unique_ptr<AiList<TactEntry>> tactics;
  // Slots 1 to 4: never made by the compiler, carried through as they are.
  std::array<std::unique_ptr<AiDArr>, 4> more;
  std::unique_ptr<EventData> events;

  std::string name() const;
  std::string shortName() const;
  int16_t key() const;
  int32_t sideMask() const;
  void SetMainEnemy(int32_t a, int32_t b);
  // The two fields SetMainEnemy sets: the flag byte (the item's check box in the editor) and the
  // side value (the side the editor's combo shows).
  int flagByte() const { return head[kEnemy]; }
  int32_t sideValue() const;
  void SetFlagByte(int flag) { head[kEnemy] = static_cast<unsigned char>(flag); }
  void SetSideValue(int32_t side);
  // Names are cut to their fields (63 and 11 characters).
  void SetName(const std::string& text);
  void SetShortName(const std::string& text);
  void SetOffensiveStroke(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
  // The strategy takes the tactic over in a new internal entry; returns the entry's index.
  uint32_t AddTactic(std::unique_ptr<TactData> tactic);
};

struct BossData {
  static constexpr size_t kHead = 133;
  enum : size_t {
    kKind = 0,
    kTotal = 1,
    kState = 5,
    kName = 6,
    kEventsOffset = 70,
    kEventsLength = 74,
    kEvents = 78,
    kSideMask = 82,
  };

  std::array<unsigned char, kHead> head{};
  std::unique_ptr<EventData> events;

  std::string name() const;
  int32_t sideMask() const;
  void SetName(const std::string& text);
};

// Event items and event lists.
std::unique_ptr<EventItem> EventItemCreate();
void EventItemFree(std::unique_ptr<EventItem>& item);
std::unique_ptr<EventData> EventDataCreate(const char* name);
std::unique_ptr<EventData> EventDataUnpack(const void* block, size_t length);
AiBlock EventDataPack(const EventData& list);
// Frees the events with their statement lists, the strings and the expression items.
void EventDataClear(EventData& list);
void EventDataFree(std::unique_ptr<EventData>& list);

// Fleets: id, parameters a and b are stored as 16-bit, c as 8-bit values.
std::unique_ptr<FltData> FltDataCreate(const char* name, int32_t id, int32_t a, int32_t b,
                                       int32_t c);
std::unique_ptr<FltData> FltDataUnpack(const void* block, size_t length);
AiBlock FltDataPack(const FltData& fleet);
void FltDataClear(FltData& fleet);
void FltDataFree(std::unique_ptr<FltData>& fleet);

// Tactics: a packed tactic holds its packed fleets after its arrays.
std::unique_ptr<TactData> TactDataCreate(const char* name, int32_t id, int32_t param);
std::unique_ptr<TactData> TactDataUnpack(const void* block, size_t length);
AiBlock TactDataPack(const TactData& tactic);
void TactDataClear(TactData& tactic);
void TactDataFree(std::unique_ptr<TactData>& tactic);

// Strategies: packed with their event list packed first (EventDataPack), then their tactics and
// arrays. A null or empty short name takes the name.
std::unique_ptr<PlrData> PlrDataCreate(const char* name, int32_t key, const char* shortName,
                                       int32_t sideMask);
std::unique_ptr<PlrData> PlrDataUnpack(const void* block, size_t length);
AiBlock PlrDataPack(const PlrData& strategy, std::span<const unsigned char> packedEvents);
// Frees the internal tactics and the arrays; the event list stays.
void PlrDataClear(PlrData& strategy);
void PlrDataFree(std::unique_ptr<PlrData>& strategy);

// Arbiters: packed with their event list packed first.
std::unique_ptr<BossData> BossDataCreate(const char* name, int32_t sideMask);
std::unique_ptr<BossData> BossDataUnpack(const void* block, size_t length);
AiBlock BossDataPack(const BossData& arbiter, std::span<const unsigned char> packedEvents);
void BossDataFree(std::unique_ptr<BossData>& arbiter);
