// A player entry: 81 bytes, stored in the mission descriptor's slot table and again as the tail of
// a start-point object record. Held as its stored bytes and read and written through the field
// accessors at the offsets below (little-endian).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t PLAYER_DESC_SIZE = 81;

// Field offsets within the entry.
constexpr size_t PLR_KIND = 0;          // u8: 0 or 1; a player of kind 0 has an empty name
constexpr size_t PLR_NAME = 1;          // char[32]: record name of the player's AI strategy
constexpr size_t PLR_NAME_SIZE = 32;
constexpr size_t PLR_SIDE = 33;         // u8: 1..3
constexpr size_t PLR_SLOT = 34;         // u8: the slot's own number 0..7; PLR_NONE = free
constexpr size_t PLR_NUMBER = 35;       // u8: ordinal among the used slots; PLR_NONE = none
constexpr size_t PLR_START_X = 36;      // i32: start point, cell x
constexpr size_t PLR_START_Y = 40;      // i32: cell y
constexpr size_t PLR_START_LEVEL = 44;  // i32: level
constexpr size_t PLR_AI_BLOCK = 57;     // u8: index of the player's AI block; PLR_NONE = none
// Bytes PLR_TAIL..80 (the AI block index and 23 reserved bytes) are 0xFF in a cleared slot.
constexpr size_t PLR_TAIL = 57;

constexpr int PLR_NONE = 255;

class PlayerDesc {
 public:
  // All bytes zero.
  PlayerDesc() = default;
  // A fresh slot: `Kind` 1, `Slot` and `Number` PLR_NONE, everything else 0 (the tail too).
  static PlayerDesc Template();

  // Takes the first 81 bytes of `data`. Shorter data raises -5 (returned when no frame is
  // linked) and changes nothing; 0 on success.
  int Read(const unsigned char* data, size_t length);
  // Writes the 81 bytes to `out`.
  void Write(unsigned char* out) const;
  const unsigned char* Bytes() const { return b_.data(); }
  unsigned char* Bytes() { return b_.data(); }

  int Kind() const { return b_[PLR_KIND]; }
  // Up to the first NUL, or the whole field when it has none.
  std::string Name() const;
  int Side() const { return b_[PLR_SIDE]; }
  int Slot() const { return b_[PLR_SLOT]; }
  int Number() const { return b_[PLR_NUMBER]; }
  int32_t StartX() const;
  int32_t StartY() const;
  int32_t StartLevel() const;
  int AiBlock() const { return b_[PLR_AI_BLOCK]; }

  // Byte fields keep the low 8 bits of the value.
  void SetKind(int v) { b_[PLR_KIND] = static_cast<unsigned char>(v); }
  // NUL-terminated and cut to 31 bytes, the rest of the field zero.
  void SetName(std::string_view name);
  void SetSide(int v) { b_[PLR_SIDE] = static_cast<unsigned char>(v); }
  void SetSlot(int v) { b_[PLR_SLOT] = static_cast<unsigned char>(v); }
  void SetNumber(int v) { b_[PLR_NUMBER] = static_cast<unsigned char>(v); }
  void SetStart(int32_t x, int32_t y, int32_t level);
  void SetAiBlock(int v) { b_[PLR_AI_BLOCK] = static_cast<unsigned char>(v); }
  // Bytes PLR_TAIL..80 to 0xFF, as in a cleared slot.
  void FillTail();

  bool operator==(const PlayerDesc&) const = default;

 private:
  std::array<unsigned char, PLAYER_DESC_SIZE> b_{};
};
