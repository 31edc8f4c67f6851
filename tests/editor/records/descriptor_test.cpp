/*
 * Tests the fixed-size mission descriptor record entirely through its byte image. A fresh record
 * is compared with a layout written out by hand, and Save is checked for the head it writes. The
 * record is also saved to and loaded from a temporary media database, and failed loads must leave
 * the object unchanged. Player operations run case by case on three players in slots 0, 3 and 5,
 * each comparing byte images before and after. Renumbering and the AI block area have tests of
 * their own.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editor/records/descriptor.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "tests/support/testutil.h"

namespace {

using Bytes = std::array<unsigned char, DESCRIPTOR_SIZE>;

// A fresh record as written by hand from its layout.
Bytes freshGolden() {
  Bytes b{};
  // Read little-endian these bytes are 0x8f000205, the value Save stamps for DESC_VERSION_NEW
  // below.
  const unsigned char version[4] = {0x05, 0x02, 0x00, 0x8f};
  for (int i = 0; i < 4; ++i) b[4 + i] = version[i];
  // Slot n starts at 17 + 81n, so slot 7 ends at byte 664. A free slot has 0xff in Slot and Number
  // and in its 24-byte tail at 57..80.
  for (int slot = 0; slot < 8; ++slot) {
    const size_t at = 17 + 81 * slot;
    b[at] = 0x01;                                   // Kind
    b[at + 34] = b[at + 35] = 0xff;                 // Slot, Number
    for (int k = 57; k <= 80; ++k) b[at + k] = 0xff;
  }
  const unsigned char sliders[4] = {1, 1, 0, 2};
  for (int i = 0; i < 4; ++i) b[730 + i] = sliders[i];
  // Four 0xff bytes are -1 as a 32-bit integer.
  for (int i = 0; i < 4; ++i) b[737 + i] = 0xff;    // UnitLimit -1
  return b;
}

TEST(Descriptor, FreshRecordIsTheHandWrittenGolden) {
  const Bytes b = CDescriptor().Bytes();
  const Bytes golden = freshGolden();
  EXPECT_EQ(b, golden);
  // The places named when the layout was agreed, once more by eye.
  EXPECT_EQ(b[4], 0x05);
  EXPECT_EQ(b[7], 0x8f);
  EXPECT_EQ(b[17], 0x01);
  // Bytes 51 and 52 are slot 0's Slot and Number (17 + 34, 17 + 35). Bytes 74 and 97 are the first
  // and last byte of its tail (17 + 57, 17 + 80). Byte 98 is 17 + 81, the start of slot 1.
  EXPECT_EQ(b[51], 0xff);
  EXPECT_EQ(b[52], 0xff);
  EXPECT_EQ(b[74], 0xff);
  EXPECT_EQ(b[97], 0xff);
  EXPECT_EQ(b[98], 0x01);  // slot 1's Kind
}

struct Db {
  kvtest::TempDir dir;
  // Opens the database file "mission" in the temporary directory for writing.
  RdbPtr open() { return cRdb32::New(dir.file("mission").c_str(), RDB_WRITE); }
};

// A descriptor with something in every part of the record.
CDescriptor filled() {
  // Fills players in slots 0 and 3 (the second without a name), relations both ways, and the
  // option fields. It also sets one named AI block, counted and used by player 0, so that every
  // area of the record differs from a fresh one.
  CDescriptor d;
  d.SetMapSize(128, 96);
  d.AddPlayer(0, 1, 10, 11, 4, 1, "STRATEG0000");
  d.AddPlayer(3, 2, 30, 31, 3, 0, nullptr);
  d.SetRelation(0, 3, 2);
  d.SetRelation(3, 0, 1);
  d.SetChoiceIndex(2);
  d.SetSlider(3, 4);
  d.SetOptionC(1);
  d.SetUnitLimit(150);
  d.SetAiBlock(0, "Attack", 0, 1);
  d.SetAiBlockCount(1);
  d.GetPlayer(0)->SetAiBlock(0);
  return d;
}

TEST(Descriptor, SaveStampsAndMarksTheRecord) {
  struct Case {
    uint32_t version, saved;
  } cases[] = {
      {DESC_VERSION_NEW, 0x8f000205},    // low byte already 5
      {DESC_VERSION_SIZED, 0x8f000405},
      {0x8f000201, 0x8f000205},          // the low byte becomes 5
      {0x8f000a05, 0x8f000405},          // bit 0x800 gives the sized version
  };
  Db db;
  RdbPtr r = db.open();
  for (const Case& c : cases) {
    CDescriptor d;
    d.SetVersion(c.version);
    // The same database is reused for every case; only the head of the in-memory image is compared
    // afterwards.
    ASSERT_EQ(d.Save(r.get(), 0x12345678), 1);
    const Bytes b = d.Bytes();
    // After Save, byte 0 is 1 and bytes 4..7 hold the stamped version little-endian. Bytes 8..11
    // hold Save's second argument, so 0x12345678 is stored as 78 56 34 12.
    EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 12),
              (std::vector<unsigned char>{0x01, 0, 0, 0, static_cast<unsigned char>(c.saved),
                                          static_cast<unsigned char>(c.saved >> 8), 0x00, 0x8f,
                                          0x78, 0x56, 0x34, 0x12}))
        << std::hex << c.version;
  }
}

TEST(Descriptor, SaveAndLoadThroughAMediaDatabaseKeepEveryByte) {
  Db db;
  RdbPtr r = db.open();
  CDescriptor d = filled();
  ASSERT_EQ(d.Save(r.get(), 777), 1);
  const Bytes saved = d.Bytes();

  // The stored record must be exactly DESCRIPTOR_SIZE bytes, equal to the image in memory.
  RdbData rec = r->RecGet(M_ANY, "DESCRIPTOR", 1);
  ASSERT_EQ(rec.size(), DESCRIPTOR_SIZE);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), rec.data()));

  CDescriptor back;
  // Load must rebuild the same image, and the getters must decode the player name, block name,
  // width and unit limit from it.
  ASSERT_EQ(back.Load(r.get()), 1);
  EXPECT_EQ(back.Bytes(), saved);
  ASSERT_NE(back.GetPlayer(0), nullptr);
  EXPECT_EQ(back.GetPlayer(0)->Name(), "STRATEG0000");
  EXPECT_EQ(back.AiBlockName(0), "Attack");
  EXPECT_EQ(back.Width(), 128);
  EXPECT_EQ(back.UnitLimit(), 150);
}

TEST(Descriptor, FailedLoadsChangeNothing) {
  Db db;
  RdbPtr r = db.open();
  const CDescriptor start = filled();

  // No record at all, then a record one byte short.
  for (int round = 0; round < 2; ++round) {
    CDescriptor d = start;
    EXPECT_EQ(d.Load(r.get()), 0);
    EXPECT_EQ(d.LoadPlayers(r.get()), 0);
    EXPECT_EQ(d.Bytes(), start.Bytes());
    // Free slots stay free (a cleared player area would read as slot 0 everywhere).
    EXPECT_EQ(d.GetPlayer(5), nullptr);
    const Bytes other = CDescriptor().Bytes();
    r->RecPut(M_ANY, "DESCRIPTOR", other.data(), DESCRIPTOR_SIZE - 1, nullptr, 0);
  }
  CDescriptor d = start;
  // A buffer one byte short is refused with ERR_INVDATA before anything is written.
  EXPECT_EQ(d.Read(start.Bytes().data(), DESCRIPTOR_SIZE - 1), ERR_INVDATA);
  EXPECT_EQ(d.Bytes(), start.Bytes());
  // A null database also gives 0.
  EXPECT_EQ(d.Load(nullptr), 0);
}

TEST(Descriptor, LoadPlayersTakesOnlyThePlayers) {
  Db db;
  RdbPtr r = db.open();
  // The saved record has one player, in slot 2, and unit limit 100. LoadPlayers must replace slots
  // 0 and 3 of filled() but keep unit limit 150, the block and the width.
  CDescriptor generated;
  generated.AddPlayer(2, 3, 50, 60, 4, 0, nullptr);
  generated.SetUnitLimit(100);
  ASSERT_EQ(generated.Save(r.get(), 0), 1);

  CDescriptor d = filled();
  ASSERT_EQ(d.LoadPlayers(r.get()), 1);
  EXPECT_EQ(d.PlayerCount(), 1);
  EXPECT_EQ(d.GetPlayer(0), nullptr);
  ASSERT_NE(d.GetPlayer(2), nullptr);
  EXPECT_EQ(d.GetPlayer(2)->StartX(), 50);
  EXPECT_EQ(d.UnitLimit(), 150);        // the rest stays
  EXPECT_EQ(d.AiBlockName(0), "Attack");
  EXPECT_EQ(d.Width(), 128);
}

// Three players on slots 0, 3 and 5, numbered 0, 1, 2.
CDescriptor threePlayers() {
  CDescriptor d;
  d.AddPlayer(0, 1, 1, 1, 4, 1, "P0");
  d.AddPlayer(3, 2, 3, 3, 4, 1, "P3");
  d.AddPlayer(5, 3, 5, 5, 4, 0, "P5");
  return d;
}

// Collects the numbers of the used slots in slot order, skipping free ones, so threePlayers gives
// {0, 1, 2}.
std::vector<int> numbers(const CDescriptor& d) {
  std::vector<int> v;
  for (int s = 0; s < 8; ++s)
    if (const PlayerDesc* p = d.GetPlayer(s)) v.push_back(p->Number());
  return v;
}

TEST(Descriptor, PlayerOperations) {
  struct Case {
    const char* what;
    std::function<void(CDescriptor&)> act;
    std::function<void(const CDescriptor& before, const CDescriptor& after)> check;
  };
  // Compares whole byte images, so a write anywhere in the record fails the case.
  const auto unchanged = [](const CDescriptor& before, const CDescriptor& after) {
    EXPECT_EQ(after.Bytes(), before.Bytes());
  };
  const Case cases[] = {
      {"add on a used slot or outside 0..7",
       [](CDescriptor& d) {
         EXPECT_EQ(d.AddPlayer(3, 1, 0, 0, 0, 1, "X"), nullptr);
         EXPECT_EQ(d.AddPlayer(8, 1, 0, 0, 0, 1, "X"), nullptr);
         EXPECT_EQ(d.AddPlayer(-1, 1, 0, 0, 0, 1, "X"), nullptr);
         PlayerDesc rec = PlayerDesc::Template();
         rec.SetSlot(5);
         EXPECT_EQ(d.AddPlayerRecord(rec), nullptr);
         rec.SetSlot(255);
         EXPECT_EQ(d.AddPlayerRecord(rec), nullptr);
       },
       unchanged},
      {"a new player takes the lowest free number, its tail as the template",
       [](CDescriptor& d) {
         // Deleting slot 0 closes the gap: slots 3 and 5 become 0 and 1, and the new player in
         // slot 6 takes 2. The name is cut to 31 bytes, and AiBlock 0 comes from the template
         // tail.
         d.DeletePlayer(0);
         PlayerDesc* p = d.AddPlayer(6, 2, 7, 8, 2, 1, "A name longer than thirty-one bytes");
         ASSERT_NE(p, nullptr);
         EXPECT_EQ(p->Name(), "A name longer than thirty-one b");
         EXPECT_EQ(p->AiBlock(), 0);
       },
       [](const CDescriptor&, const CDescriptor& d) {
         EXPECT_EQ(numbers(d), (std::vector<int>{0, 1, 2}));
         EXPECT_EQ(d.GetPlayer(6)->Number(), 2);
         EXPECT_EQ(d.PlayerCount(), 3);
       }},
      {"add a whole record",
       [](CDescriptor& d) {
         PlayerDesc rec = PlayerDesc::Template();
         rec.SetSlot(7);
         // The record's own number 6 is not kept; the player gets 3, the lowest free one. Its AI
         // block 4 is kept.
         rec.SetNumber(6);
         rec.SetSide(3);
         rec.SetAiBlock(4);
         ASSERT_NE(d.AddPlayerRecord(rec), nullptr);
       },
       [](const CDescriptor&, const CDescriptor& d) {
         EXPECT_EQ(d.GetPlayer(7)->Number(), 3);
         EXPECT_EQ(d.GetPlayer(7)->AiBlock(), 4);
         EXPECT_EQ(d.PlayerCount(), 4);
       }},
      {"deleting number 1 of 0, 1, 2",
       [](CDescriptor& d) { d.DeletePlayer(3); },
       [](const CDescriptor&, const CDescriptor& d) {
         EXPECT_EQ(numbers(d), (std::vector<int>{0, 1}));
         EXPECT_EQ(d.PlayerCount(), 2);
         EXPECT_EQ(d.GetPlayer(3), nullptr);
         EXPECT_EQ(d.Bytes()[17 + 81 * 3 + 57], 0xff);
       }},
      {"deleting a free slot", [](CDescriptor& d) { d.DeletePlayer(4); }, unchanged},
      {"exchanging two used slots keeps relation (a, b)",
       [](CDescriptor& d) {
         d.SetRelation(0, 3, 7);
         d.SetRelation(3, 0, 3);
         d.SetRelation(0, 5, 9);
         d.SetRelation(5, 3, 4);
         // Relations follow the players: (0, 3) = 7 becomes (3, 0), and (5, 3) = 4 becomes (5, 0).
         // The numbers move with the players too, giving {1, 0, 2} in slot order.
         EXPECT_EQ(d.ReplacePlayer(0, 3), 1);
       },
       [](const CDescriptor&, const CDescriptor& d) {
         EXPECT_EQ(d.GetPlayer(3)->Name(), "P0");
         EXPECT_EQ(d.GetPlayer(3)->Slot(), 3);
         EXPECT_EQ(d.GetPlayer(0)->Name(), "P3");
         EXPECT_EQ(d.GetPlayer(0)->Slot(), 0);
         EXPECT_EQ(d.Relation(3, 0), 7);  // P0 to P3
         EXPECT_EQ(d.Relation(0, 3), 3);  // P3 to P0
         EXPECT_EQ(d.Relation(3, 5), 9);  // P0 to P5
         EXPECT_EQ(d.Relation(5, 0), 4);  // P5 to P3
         EXPECT_EQ(numbers(d), (std::vector<int>{1, 0, 2}));
       }},
      {"a move leaves the source free with its tail 0xFF",
       [](CDescriptor& d) {
         d.GetPlayer(5)->SetAiBlock(1);
         // Moving to the free slot 6 carries the AI block along and frees slot 5.
         EXPECT_EQ(d.ReplacePlayer(5, 6), 1);
       },
       [](const CDescriptor&, const CDescriptor& d) {
         EXPECT_EQ(d.GetPlayer(5), nullptr);
         const auto b = d.Bytes();
         for (int k = 57; k <= 80; ++k) EXPECT_EQ(b[17 + 81 * 5 + k], 0xff) << k;
         EXPECT_EQ(d.GetPlayer(6)->Name(), "P5");
         EXPECT_EQ(d.GetPlayer(6)->AiBlock(), 1);
         EXPECT_EQ(d.PlayerCount(), 3);
       }},
      {"replace with a bad slot or a free source",
       [](CDescriptor& d) {
         EXPECT_EQ(d.ReplacePlayer(0, 8), 0);
         EXPECT_EQ(d.ReplacePlayer(0, -1), 0);
         EXPECT_EQ(d.ReplacePlayer(9, 1), 0);
         EXPECT_EQ(d.ReplacePlayer(-1, 1), 0);
         // Slot 1 is free, so it cannot be a source.
         EXPECT_EQ(d.ReplacePlayer(1, 0), 0);
       },
       unchanged},
      {"the invalid flag",
       [](CDescriptor& d) {
         // With the flag set, every slot reads as free and edits are refused. The image still
         // equals the one before, so the flag is not stored in the record.
         d.SetInvalid(1);
         EXPECT_EQ(d.ReplacePlayer(0, 1), 0);
         EXPECT_EQ(d.SetStartPoint(0, 1, 2, 3), nullptr);
         EXPECT_EQ(d.ChangeParamPlayer(0, 2, 0), nullptr);
       },
       [](const CDescriptor& before, const CDescriptor& d) {
         for (int s = 0; s < 8; ++s) EXPECT_EQ(d.GetPlayer(s), nullptr) << s;
         EXPECT_EQ(d.Bytes(), before.Bytes());
       }},
      {"start point and parameters; -1 keeps",
       [](CDescriptor& d) {
         EXPECT_NE(d.SetStartPoint(3, 12, 7, 3), nullptr);
         // -1 keeps a field. Slot 3 keeps side 2 as added, and slot 5's side changes from 3 to 1
         // while its kind 0 stays. Slot 4 is free, so its start point is refused.
         EXPECT_NE(d.ChangeParamPlayer(3, -1, 0), nullptr);
         EXPECT_NE(d.ChangeParamPlayer(5, 1, -1), nullptr);
         EXPECT_EQ(d.SetStartPoint(4, 1, 1, 1), nullptr);
       },
       [](const CDescriptor&, const CDescriptor& d) {
         const PlayerDesc* p = d.GetPlayer(3);
         EXPECT_EQ(p->StartX(), 12);
         EXPECT_EQ(p->StartY(), 7);
         EXPECT_EQ(p->StartLevel(), 3);
         EXPECT_EQ(p->Kind(), 0);
         EXPECT_EQ(p->Side(), 2);
         EXPECT_EQ(d.GetPlayer(5)->Side(), 1);
         EXPECT_EQ(d.GetPlayer(5)->Kind(), 0);
       }},
      {"release a real block",
       [](CDescriptor& d) {
         d.SetAiBlock(2, "Defend", 3, 1);
         d.SetAiBlockCount(3);
         d.GetPlayer(3)->SetAiBlock(2);
         EXPECT_EQ(d.IsPlayerName(3, "P3"), 1);
         // The slot and the name match and the player uses block 2. So the block's bytes are
         // zeroed, the count drops from 3 to 2, the name is cleared and AiBlock becomes 255.
         d.ReleasePlayerBlock(3, "P3");
       },
       [](const CDescriptor&, const CDescriptor& d) {
         EXPECT_EQ(d.AiBlockCount(), 2);
         for (size_t k = 0; k < AI_BLOCK_SIZE; ++k) EXPECT_EQ(d.AiBlockBytes(2)[k], 0) << k;
         EXPECT_EQ(d.GetPlayer(3)->Name(), "");
         EXPECT_EQ(d.GetPlayer(3)->AiBlock(), 255);
       }},
      {"release without a block: nothing outside the player, the count stays at 0",
       [](CDescriptor& d) {
         d.SetAiBlock(23, "Last", 5, 1);
         // AiBlock 255 means no block, so block 23 and the count of 0 are left alone; only the
         // player's name is cleared.
         d.GetPlayer(5)->SetAiBlock(255);
         d.ReleasePlayerBlock(5, "P5");
       },
       [](const CDescriptor&, const CDescriptor& d) {
         EXPECT_EQ(d.AiBlockCount(), 0);
         EXPECT_EQ(d.AiBlockName(23), "Last");
         EXPECT_EQ(d.GetPlayer(5)->Name(), "");
         EXPECT_EQ(d.GetPlayer(5)->AiBlock(), 255);
       }},
      {"release with another name or a free slot",
       [](CDescriptor& d) {
         d.ReleasePlayerBlock(3, "P0");
         d.ReleasePlayerBlock(4, "");
         // A name that differs, or a free slot, makes the release do nothing; IsPlayerName gives 0
         // for a free slot.
         EXPECT_EQ(d.IsPlayerName(4, ""), 0);
       },
       unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a fresh threePlayers copy, and the copy taken before acting is passed
    // to the check.
    CDescriptor d = threePlayers();
    ASSERT_EQ(numbers(d), (std::vector<int>{0, 1, 2}));
    const CDescriptor before = d;
    c.act(d);
    c.check(before, d);
  }
}

TEST(Descriptor, RenumberClosesGapsInAscendingOrder) {
  CDescriptor d;
  d.AddPlayer(1, 1, 0, 0, 0, 1, nullptr);
  d.AddPlayer(2, 1, 0, 0, 0, 1, nullptr);
  d.AddPlayer(4, 1, 0, 0, 0, 1, nullptr);
  d.GetPlayer(1)->SetNumber(4);
  d.GetPlayer(2)->SetNumber(1);
  d.GetPlayer(4)->SetNumber(2);
  EXPECT_EQ(d.GetFreeNumber(), 0);
  EXPECT_EQ(d.FindByNumber(4), d.GetPlayer(1));
  // Renumbering ranks the old numbers 1, 2, 4 (slots 2, 4, 1) as 0, 1, 2, giving {2, 0, 1} in slot
  // order. Number 3 then becomes the lowest free.
  d.Renumber();
  EXPECT_EQ(numbers(d), (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(d.FindByNumber(2), d.GetPlayer(1));
  EXPECT_EQ(d.FindByNumber(3), nullptr);
  EXPECT_EQ(d.GetFreeNumber(), 3);
}

TEST(Descriptor, AiBlocksFillAndClear) {
  CDescriptor d;
  // The name is cut to 67 bytes and ended by a 0 at byte 67. Byte 68 holds the third argument, and
  // bytes 69..71 read as 1.
  d.SetAiBlock(4, std::string(100, 'n'), 6, 0);
  const unsigned char* b = d.AiBlockBytes(4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(d.AiBlockName(4), std::string(67, 'n'));
  EXPECT_EQ(b[67], 0);
  EXPECT_EQ(b[68], 6);
  EXPECT_EQ(b[69], 1);
  EXPECT_EQ(b[70], 1);
  EXPECT_EQ(b[71], 1);
  // Blocks are 156 bytes apart from byte 762, so block 4's byte 68 is record byte 1454.
  EXPECT_EQ(d.Bytes()[762 + 156 * 4 + 68], 6);
  // Index 24 is out of range: no bytes are returned, and SetAiBlock writes nothing.
  EXPECT_EQ(d.AiBlockBytes(24), nullptr);
  d.SetAiBlock(24, "x", 1, 1);  // outside: nothing
  d.SetAiBlockCount(5);
  // Clearing must also reset the count of 5, since the image must then match a fresh record.
  d.ClearAiBlocks();
  EXPECT_EQ(d.Bytes(), CDescriptor().Bytes());
}

}  // namespace
