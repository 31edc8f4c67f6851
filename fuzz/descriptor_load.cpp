// Mission descriptors of any bytes and length through Load and LoadPlayers, then a run of slot
// operations with slots in and out of range; whatever results saves and loads back to the same
// bytes.
// Input: u16 record length, the record (not stored when empty), then operations: an op byte and
// its argument bytes (bytes past the end read as 0).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "editor/records/descriptor.h"
#include "fuzz/support/byte_reader.h"
#include "fuzz/support/scratch.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"

namespace {

// Prints the broken property and aborts, so the fuzzer records the input.
void fail(const char* what) {
  std::fprintf(stderr, "descriptor fuzz: %s\n", what);
  std::abort();
}

int slotOf(FuzzBytes& in) { return in.byte() % 11 - 1; }  // -1..9

// The name is 0 to 39 bytes of any value, including zero bytes. It is empty when the first byte is
// a multiple of 40.
std::string nameOf(FuzzBytes& in) {
  std::string s(in.byte() % 40, 'a');
  for (char& c : s) c = static_cast<char>(in.byte());
  return s;
}

void operate(CDescriptor& d, FuzzBytes& in) {
  // This snapshot lets each refused call be checked for leaving the record byte for byte
  // unchanged.
  const auto before = d.Bytes();
  switch (in.byte() % 12) {
    case 0: {
      const int slot = slotOf(in), side = in.byte(), kind = in.byte() % 3;
      const int32_t x = in.i32(), y = in.i32(), level = in.byte() % 8;
      const bool wasUsed = d.GetPlayer(slot) != nullptr;
      const std::string name = nameOf(in);
      // An empty name is passed as nullptr rather than as "".
      PlayerDesc* p = d.AddPlayer(slot, side, x, y, level, kind, name.empty() ? nullptr : name.c_str());
      // AddPlayer must succeed exactly when the slot is 0..7 and was free. For example, slot 3
      // already in use or slot 8 must give null.
      if ((p != nullptr) != (!wasUsed && slot >= 0 && slot <= 7))
        fail("AddPlayer answered against the slot's state");
      if (p == nullptr && d.Bytes() != before) fail("a refused AddPlayer changed the record");
      break;
    }
    case 1: {
      unsigned char rec[PLAYER_DESC_SIZE];
      for (unsigned char& b : rec) b = in.byte();
      // The slot byte is overwritten with the chosen slot, so -1 is stored as 255.
      rec[PLR_SLOT] = static_cast<unsigned char>(slotOf(in));
      PlayerDesc p;
      p.Read(rec, sizeof rec);
      if (d.AddPlayerRecord(p) == nullptr && d.Bytes() != before)
        fail("a refused AddPlayerRecord changed the record");
      break;
    }
    case 2:
      d.ClearPlayer(slotOf(in));
      break;
    case 3:
      d.DeletePlayer(slotOf(in));
      break;
    case 4:
      d.Renumber();
      break;
    case 5: {
      const int slot = slotOf(in);
      d.SetStartPoint(slot, in.i32(), in.i32(), in.byte());
      break;
    }
    case 6: {
      const int slot = slotOf(in);
      const int side = in.byte(), kind = in.byte();
      // A byte of 255 becomes -1 for either argument. Any other kind is reduced to 0 or 1.
      d.ChangeParamPlayer(slot, side == 255 ? -1 : side, kind == 255 ? -1 : kind % 2);
      break;
    }
    case 7: {
      const int src = slotOf(in), dst = slotOf(in);
      // A result of 0 from ReplacePlayer is taken as a refusal, and a refusal must leave the
      // record untouched.
      if (d.ReplacePlayer(src, dst) == 0 && d.Bytes() != before)
        fail("a refused ReplacePlayer changed the record");
      break;
    }
    case 8: {
      const int slot = slotOf(in);
      const PlayerDesc* p = d.GetPlayer(slot);
      // When the slot has a player, a set low bit reuses that player's own name so the release can
      // match. Otherwise a random name is used.
      const std::string name = p != nullptr && (in.byte() & 1) ? p->Name() : nameOf(in);
      const int count = d.AiBlockCount();
      d.ReleasePlayerBlock(slot, name);
      if (d.AiBlockCount() > count) fail("releasing a block raised the block count");
      break;
    }
    case 9:
      // While the flag is set, every lookup from -1 to 8 must return null.
      d.SetInvalid(in.byte() & 1);
      for (int s = -1; s <= 8; ++s)
        if (d.Invalid() != 0 && d.GetPlayer(s) != nullptr) fail("a lookup passed the invalid flag");
      break;
    case 10: {
      const int n = d.GetFreeNumber();
      // A negative result means no number is free. A nonnegative one must not belong to any
      // player.
      if (n >= 0 && d.FindByNumber(n) != nullptr) fail("the free number is held");
      // The answer is ignored; the call only has to run without faults.
      d.IsPlayerName(slotOf(in), nameOf(in));
      break;
    }
    default: {
      // The index runs from -1 to 24. The block count is then set to any byte, and the blocks are
      // cleared one time in eight.
      const int k = in.byte() % 26 - 1;
      const std::string name = nameOf(in);
      d.SetAiBlock(k, name, in.byte(), in.byte() % 2);
      d.SetAiBlockCount(in.byte());
      if (in.byte() % 8 == 0) d.ClearAiBlocks();
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in{data, size};
  // The length is a little-endian u16 clamped to the bytes left. For example, 0x10 0x02 gives 528,
  // which becomes 100 if only 100 bytes follow.
  size_t len = in.byte();
  len |= size_t{in.byte()} << 8;
  len = std::min(len, in.n);
  const uint8_t* rec = in.p;
  // The record's bytes are skipped, so the operations read from the bytes after it.
  in.p += len;
  in.n -= len;

  RdbPtr db;
  // The path is computed once per process and reused by every run.
  static const std::string path = fuzzScratchPath("descriptor");
  // Both a raised code and a null database end the run.
  if (excRun([&] { db = cRdb32::New(path.c_str(), RDB_CREATE); }) != 0 || !db)
    fail("no database");
  // An empty record is never stored, so Load then finds no record at all.
  if (len > 0) db->RecPut(M_ANY, DESCRIPTOR_NAME, rec, len, nullptr, 0);

  const CDescriptor fresh;
  CDescriptor d;
  const int loaded = d.Load(db.get());
  // Load must answer 1 exactly when the stored record has at least DESCRIPTOR_SIZE bytes. A
  // shorter record or none must answer 0.
  if (loaded != (len >= DESCRIPTOR_SIZE ? 1 : 0)) fail("Load answered against the length");
  if (loaded == 1 && !std::equal(rec, rec + DESCRIPTOR_SIZE, d.Bytes().begin()))
    fail("Load did not take the record's bytes");
  // A failed Load must leave the descriptor equal to a default-constructed one.
  if (loaded == 0 && d.Bytes() != fresh.Bytes()) fail("a failed Load changed the descriptor");
  CDescriptor players;
  if (players.LoadPlayers(db.get()) != loaded) fail("LoadPlayers answered unlike Load");

  // There are up to 64 rounds. Each round gives d and players separate operations taken from
  // consecutive input.
  for (int ops = 0; ops < 64 && in.n > 0; ++ops) {
    operate(d, in);
    operate(players, in);
  }

  for (CDescriptor* one : {&d, &players}) {
    if (one->Save(db.get(), 12345) != 1) fail("save");
    CDescriptor back;
    // Each descriptor is saved, then loaded into a fresh one, which must hold the same bytes.
    if (back.Load(db.get()) != 1 || back.Bytes() != one->Bytes()) fail("save and load differ");
  }
  // The database is released before its two files are removed.
  db.reset();
  for (const char* ext : {".NVD", ".NVX"}) std::remove((path + ext).c_str());
  return 0;
}
