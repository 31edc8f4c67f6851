// The mission descriptor: map size, eight player slots and their start points, how each player
// stands towards the others, the settings edited in the properties sheet, and the blocks
// binding computer players to AI strategies. Its bytes are exactly the record "DESCRIPTOR" of a
// mission database, read and written unchanged.
//
// Record "DESCRIPTOR" (media type M_ANY, 6553 bytes, unpacked, little-endian): the DESC_ offsets
// below. The eight player entries (PlayerDesc, 81 bytes each, slot i at 17 + 81 i) are kept as
// PlayerDesc objects so that GetPlayer can hand out a pointer; Bytes() puts them in their place.
//
// Player slots are addressed by number 0..7. A used slot is one in 0..7 whose `Slot` byte is not
// 255 while the invalid flag is 0. Operations on an out-of-range or free slot return null or 0 and
// change nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/records/playerdesc.h"

class cRdb32;

constexpr size_t DESCRIPTOR_SIZE = 6553;
constexpr const char* DESCRIPTOR_NAME = "DESCRIPTOR";
constexpr int DESC_PLAYER_SLOTS = 8;
constexpr int DESC_AI_BLOCK_SLOTS = 24;
constexpr size_t AI_BLOCK_SIZE = 156;

// Offsets in the record.
constexpr size_t DESC_SAVED = 0;          // i32: 1 once saved
constexpr size_t DESC_VERSION = 4;        // u32
constexpr size_t DESC_SAVE_STAMP = 8;     // i32: the stamp given to the last save
constexpr size_t DESC_WIDTH = 12;         // i16: map width in cells
constexpr size_t DESC_HEIGHT = 14;        // i16: map height in cells
constexpr size_t DESC_PLAYER_COUNT = 16;  // u8: used slots
constexpr size_t DESC_PLAYERS = 17;       // 8 x PlayerDesc
constexpr size_t DESC_RELATIONS = 665;    // 8 x 8 u8: byte 665 + 8 row + column
constexpr size_t DESC_CHOICE_INDEX = 729; // u8: radio group of the properties sheet
constexpr size_t DESC_SLIDERS = 730;      // 4 x u8: the sheet's four track bars
constexpr size_t DESC_OPTION_A = 734;     // u8: check boxes of the sheet
constexpr size_t DESC_OPTION_B = 735;
constexpr size_t DESC_UNIT_LIMIT = 737;   // i32: boats and buildings allowed; -1 no limit
constexpr size_t DESC_OPTION_C = 755;
constexpr size_t DESC_OPTION_D = 756;
constexpr size_t DESC_AI_BLOCK_COUNT = 761;  // u8: filled AI blocks
constexpr size_t DESC_AI_BLOCKS = 762;       // 24 x 156: block k at 762 + 156 k
constexpr size_t DESC_RESERVED_END = 4506;   // 2047 reserved bytes to the end

static_assert(DESC_PLAYERS + DESC_PLAYER_SLOTS * PLAYER_DESC_SIZE == DESC_RELATIONS);
static_assert(DESC_AI_BLOCKS + DESC_AI_BLOCK_SLOTS * AI_BLOCK_SIZE == DESC_RESERVED_END);
static_assert(DESC_RESERVED_END + 2047 == DESCRIPTOR_SIZE);

// Offsets in an AI block.
constexpr size_t AIB_NAME = 0;        // char[68]: name of the strategy assigned to the player
constexpr size_t AIB_NAME_SIZE = 68;
constexpr size_t AIB_SLOT = 68;       // u8: the player's slot
constexpr size_t AIB_ACTIVE = 69;     // u8: 1
constexpr size_t AIB_HUMAN = 70;      // u8: 1 when the player's `Kind` is 0
constexpr size_t AIB_HUMAN_COPY = 71; // u8: a copy of AIB_HUMAN

// `Version` values.
constexpr uint32_t DESC_VERSION_NEW = 0x8f000205;    // after construction (sheet box ticked)
constexpr uint32_t DESC_VERSION_SIZED = 0x8f000405;  // once a map size is set (box not ticked)

class CDescriptor {
 public:
  // A fresh descriptor: `Version` DESC_VERSION_NEW, sliders 1, 1, 0, 2, `UnitLimit` -1, every
  // slot the player template with bytes 57..80 = 0xFF, all else 0.
  CDescriptor();

  // The 6553 stored bytes.
  std::array<unsigned char, DESCRIPTOR_SIZE> Bytes() const;
  // Takes the first 6553 bytes of `data`. Shorter data raises -5 (returned when no frame is
  // linked) and changes nothing; 0 on success. The flags that are not stored stay.
  int Read(const unsigned char* data, size_t length);
  // As Read, but takes over only `PlayerCount` and the eight player entries.
  int ReadPlayers(const unsigned char* data, size_t length);

  // Reads "DESCRIPTOR" of the database (missing: -4) into the object: 1, or 0 when the read
  // raised or the record is shorter than 6553 bytes; a failed load changes nothing.
  int Load(cRdb32* db);
  // As Load, taking over only `PlayerCount` and the player entries.
  int LoadPlayers(cRdb32* db);
  // Sets `SaveStamp` to the stamp and `Saved` to 1, makes the low byte of `Version` 5 (a version
  // with bit 0x800 becomes DESC_VERSION_SIZED), and stores "DESCRIPTOR" (M_ANY, no parameters,
  // unpacked). 1, or 0 when storing raised.
  int Save(cRdb32* db, int32_t stamp);

  // Map size in cells (low 16 bits of each); also sets `Version` to DESC_VERSION_SIZED and
  // `OptionA` and `OptionB` to 1. Returns 1.
  int SetMapSize(int width, int height);

  // Player slots. Pointers stay valid as long as the descriptor.
  PlayerDesc* GetPlayer(int slot);
  const PlayerDesc* GetPlayer(int slot) const;
  // Puts a fresh player into a free slot: side, start point and kind as given, `Number` the
  // lowest free ordinal, `Name` when `name` is not null; `PlayerCount` + 1. Null when the slot is
  // used or out of range.
  PlayerDesc* AddPlayer(int slot, int side, int32_t x, int32_t y, int32_t level, int kind,
                        const char* name);
  // Copies a whole entry into the slot that its `Slot` byte names and gives it the lowest free
  // ordinal; `PlayerCount` + 1. Null when that slot is used or out of range.
  PlayerDesc* AddPlayerRecord(const PlayerDesc& player);
  // The player template into the slot, bytes 57..80 = 0xFF; `PlayerCount` is not touched.
  void ClearPlayer(int slot);
  // Clears a used slot, `PlayerCount` - 1, and closes the gap in the ordinals.
  void DeletePlayer(int slot);
  // For each ordinal 0..7 that no used slot holds, every used slot with a greater `Number` gets
  // `Number` - 1.
  void Renumber();
  // Lowest ordinal 0..7 that no used slot holds; -1 when all are taken.
  int GetFreeNumber() const;
  // The lowest-numbered used slot whose `Number` is n, or null.
  PlayerDesc* FindByNumber(int n);
  PlayerDesc* SetStartPoint(int slot, int32_t x, int32_t y, int32_t level);
  // `Side` unless side is -1, `Kind` unless kind is -1; null for a free slot.
  PlayerDesc* ChangeParamPlayer(int slot, int side, int kind);
  // Moves the player of `src` to `dst`; a player in `dst` moves to `src` (an exchange). The
  // relations follow both players; `PlayerCount` and the ordinals stay. 1, or 0 (nothing
  // changed) when a slot is outside 0..7 or `src` is free.
  int ReplacePlayer(int src, int dst);
  // 1 when the slot is used and its `Name` is `name` (bytes compared).
  int IsPlayerName(int slot, std::string_view name) const;
  // For a used slot whose `Name` is `name`: zeroes its AI block (when its index is below 24),
  // `AiBlockCount` - 1 (not below 0), empties `Name` and sets `AiBlock` to 255.
  void ReleasePlayerBlock(int slot, std::string_view name);

  // Non-zero makes every player lookup fail. Not stored.
  int Invalid() const { return invalid_; }
  void SetInvalid(int v) { invalid_ = v; }

  // Stored fields.
  int32_t Saved() const;
  uint32_t Version() const;
  void SetVersion(uint32_t v);
  int32_t SaveStamp() const;
  int Width() const;
  int Height() const;
  int PlayerCount() const { return rec_[DESC_PLAYER_COUNT]; }
  // Relation of player `row` to player `column` (both 0..7; others read 0 and write nothing).
  int Relation(int row, int column) const;
  void SetRelation(int row, int column, int v);
  int ChoiceIndex() const { return rec_[DESC_CHOICE_INDEX]; }
  void SetChoiceIndex(int v) { rec_[DESC_CHOICE_INDEX] = static_cast<unsigned char>(v); }
  // Track bar i (0..3; others read 0 and write nothing).
  int Slider(int i) const;
  void SetSlider(int i, int v);
  int OptionA() const { return rec_[DESC_OPTION_A]; }
  int OptionB() const { return rec_[DESC_OPTION_B]; }
  int OptionC() const { return rec_[DESC_OPTION_C]; }
  int OptionD() const { return rec_[DESC_OPTION_D]; }
  void SetOptionA(int v) { rec_[DESC_OPTION_A] = static_cast<unsigned char>(v); }
  void SetOptionB(int v) { rec_[DESC_OPTION_B] = static_cast<unsigned char>(v); }
  void SetOptionC(int v) { rec_[DESC_OPTION_C] = static_cast<unsigned char>(v); }
  void SetOptionD(int v) { rec_[DESC_OPTION_D] = static_cast<unsigned char>(v); }
  int32_t UnitLimit() const;
  void SetUnitLimit(int32_t v);

  // AI blocks (k in 0..23; others read empty and write nothing).
  int AiBlockCount() const { return rec_[DESC_AI_BLOCK_COUNT]; }
  void SetAiBlockCount(int v) { rec_[DESC_AI_BLOCK_COUNT] = static_cast<unsigned char>(v); }
  // The block's 156 bytes; null out of range.
  const unsigned char* AiBlockBytes(int k) const;
  std::string AiBlockName(int k) const;
  int AiBlockSlot(int k) const;
  // Fills block k for a player: the strategy name (cut to 67 bytes), the slot, byte 69 = 1,
  // bytes 70 and 71 = 1 when `kind` is 0, the rest zero.
  void SetAiBlock(int k, std::string_view strategyName, int slot, int kind);
  // `AiBlockCount` 0 and all 24 blocks zeroed.
  void ClearAiBlocks();

 private:
  bool used(int slot) const;
  unsigned char* aiBlock(int k);

  // The record; its player area is unused (the entries live in players_).
  std::array<unsigned char, DESCRIPTOR_SIZE> rec_{};
  std::array<PlayerDesc, DESC_PLAYER_SLOTS> players_{};
  int invalid_ = 0;
};
