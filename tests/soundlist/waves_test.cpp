// Wave records: listing by prefix and form, import of sox's files, deletion and renaming with
// the slot lists and the sound names kept in step.
#include "soundlist/slwave.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/wav/wav.h"
#include "platform/bytes.h"
#include "tests/media/support/fixtures.h"
#include "tests/soundlist/sldb.h"

namespace {

using kvtest::Items;
using kvtest::putWave;
using kvtest::SoundDb;

// The item names in list order, so a comparison checks the order as well as the content.
std::vector<std::string> listed(const RdbWavList* l) {
  std::vector<std::string> v;
  for (const auto& e : l->items) v.push_back(e.name);
  return v;
}

TEST(WaveRecords, ListByPrefixAndForm) {
  SoundDb s;
  putWave(s.db.get(), "A1", 1, 1);
  putWave(s.db.get(), "A2", 0, 2);
  putWave(s.db.get(), "AB", 1, 3);
  putWave(s.db.get(), "B1", 1, 4);
  putWave(s.db.get(), "A", 1, 5);
  kvtest::putSArr(s.db.get(), "A3", {"not a wave"});
  // Prefix "A" with form 1 keeps A, A1 and AB. A2 has form 0, B1 has another prefix, and A3 is a
  // string array rather than a wave record.
  RdbWavListPtr l = rdbWavList(s.db.get(), "A", 1, 0);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->form, 1);
  EXPECT_EQ(l->db, s.db.get());
  EXPECT_EQ(listed(l.get()), (std::vector<std::string>{"A", "A1", "AB"}));
  // Item 1 is A1, which was put with 1 as its last argument, so its record must equal
  // kvtest::smallWave(1).
  EXPECT_EQ(std::vector<uint8_t>(l->items[1].record.data(), l->items[1].record.data() + l->items[1].record.size()),
            kvtest::smallWave(1));
  // Freeing also leaves l null, which the next line checks.
  rdbWavListFree(l);
  EXPECT_FALSE(l);
  // An empty prefix matches every name, so form 0 alone narrows the list to A2. RDB_LOAD_COPY_RAW
  // makes the item own its record bytes.
  l = rdbWavList(s.db.get(), "", 0, RDB_LOAD_COPY_RAW);
  EXPECT_EQ(listed(l.get()), (std::vector<std::string>{"A2"}));
  EXPECT_TRUE(l->items[0].record.owned());
  // A prefix that matches nothing gives an empty list, not null.
  EXPECT_TRUE(rdbWavList(s.db.get(), "C", 1, 0)->items.empty());
  EXPECT_EQ(excRun([] { rdbWavList(nullptr, "", 1, 0); }), ERR_PARAM);
  // A damaged record halfway: everything loaded so far is freed and the code goes on.
  ASSERT_NE(s.db->RecPut(M_WAV, "AA", "xx", 2, std::array<int32_t, 3>{1, 0, 0}.data(), 0), nullptr);
  // AA sorts after A and A1, because "1" is below "A", so two records load before it fails. Called
  // directly, the failure shows as a null list; under excRun it shows as ERR_INVDATA.
  EXPECT_EQ(rdbWavList(s.db.get(), "A", 1, RDB_LOAD_COPY_RAW), nullptr);
  EXPECT_EQ(excRun([&] { rdbWavList(s.db.get(), "A", 1, RDB_LOAD_COPY_RAW); }), ERR_INVDATA);
}

TEST(WaveRecords, ImportSoxFilesAsParsedRecords) {
  SoundDb s;
  kvtest::TempDir src;
  const std::string folder = src.path() + "/";
  const char* files[] = {"pcm8_mono.wav", "pcm8_stereo.wav", "pcm16_mono.wav",
                         "pcm16_stereo.wav", "msadpcm_mono.wav", "msadpcm_stereo.wav"};
  std::vector<std::string> names;
  for (const char* f : files) {
    std::filesystem::copy_file(kvtest::mediaFixture(f), folder + f);
    names.push_back(f);
  }
  // Files the page skips or cannot take: a name listed already (whatever its case), a file that is
  // no WAV, a file that is not there, a name without an extension.
  kvtest::writeFile(folder + "text.wav", "not a sound");
  // The clashing name holds pcm16_mono's bytes. If it replaced pcm8_mono instead of being skipped,
  // the record check below would fail.
  std::filesystem::copy_file(kvtest::mediaFixture("pcm16_mono.wav"), folder + "PCM8_MONO.WAV");
  std::filesystem::copy_file(kvtest::mediaFixture("pcm8_mono.wav"), folder + "plain");
  names.insert(names.end(), {"PCM8_MONO.WAV", "text.wav", "gone.wav", "plain"});
  const std::vector<int> codes = slImportFiles(s.lists, folder, names);
  // The six fixtures and "plain" import with 0, the case clash gives 1, the text file gives
  // ERR_INVDATA, and the missing file gives ERR_OPEN.
  EXPECT_EQ(codes, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, ERR_INVDATA, ERR_OPEN, 0}));
  // Names are appended in import order, so "plain" ends the list and the skipped or failed files
  // add nothing.
  EXPECT_EQ(kvtest::items(s.lists.names.get()),
            (Items{"pcm8_mono", "pcm8_stereo", "pcm16_mono", "pcm16_stereo", "msadpcm_mono",
                   "msadpcm_stereo", "plain"}));
  // Each record is the file's parsed form, form 1, its data-pointer field 0.
  for (const char* f : files) {
    SCOPED_TRACE(f);
    const std::string name = slSoundName(f);
    EXPECT_EQ(rdbWavParam(s.db.get(), name.c_str(), 1), 1);
    size_t size = 0;
    // The expected bytes come from parsing the same file again; MemPtr frees them.
    MemPtr<unsigned char> want(static_cast<unsigned char*>(GetPcmFromWavFile((folder + f).c_str(), &size)));
    const auto got = kvtest::recordBytes(s.db.get(), M_WAV, name);
    ASSERT_EQ(got, std::vector<uint8_t>(want.get(), want.get() + size));
    EXPECT_EQ(kv::getU32(got.data() + WAV_OFF_POINTER), 0u);
  }
  // The failed import wrote no record and left no name.
  EXPECT_EQ(s.db->RecChk(M_WAV, "text"), ERR_NOTFOUND);
  // Only the last extension goes, so an inner dot stays.
  EXPECT_EQ(slSoundName("a.b.wav"), "a.b");
}

// The sound names a, b, c, d, e with records; slots 1 and 2 list some of them.
struct Fixture {
  SoundDb s;
  // Slot 1 lists b twice and d once, and slot 2 lists b and e. A and c are in no slot, so deleting
  // them asks nothing.
  Fixture() {
    for (const char* n : {"a", "b", "c", "d", "e"}) putWave(s.db.get(), n);
    slLoadLists(s.lists);
    slAssign(s.lists, 1, "b");
    slAssign(s.lists, 1, "d");
    slAssign(s.lists, 1, "b");
    slAssign(s.lists, 2, "b");
    slAssign(s.lists, 2, "e");
  }
  Items names() const { return kvtest::items(s.lists.names.get()); }
  std::vector<std::string> records() { return kvtest::names(s.db.get(), M_WAV); }
  Items slot(int n) const { return kvtest::items(s.lists.slots[n].get()); }
};

TEST(WaveRecords, Delete) {
  const struct {
    const char* what;
    std::vector<std::string> selected;
    bool answer;  // to the question for a used sound
    Items names;
    Items slot1, slot2;
    // The names the question was put for: only sounds that some slot lists, each of them once.
    std::vector<std::string> asked;
  } cases[] = {
      {"apart", {"a", "c"}, true, {"b", "d", "e"}, {"b", "d", "b"}, {"b", "e"}, {}},
      {"no for a used sound", {"a", "b", "c"}, false, {"b", "d", "e"}, {"b", "d", "b"}, {"b", "e"}, {"b"}},
      {"listed twice, every entry goes", {"b"}, true, {"a", "c", "d", "e"}, {"d"}, {"e"}, {"b"}},
      {"selected twice, handled once", {"d", "d"}, true, {"a", "b", "c", "e"}, {"b", "b"}, {"b", "e"}, {"d"}},
      {"all", {"a", "b", "c", "d", "e"}, true, {}, {}, {}, {"b", "d", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    std::vector<std::string> asked;
    // The callback gives every question the same answer and records who was asked.
    ASSERT_EQ(slDeleteSounds(f.s.lists, c.selected,
                             [&](const std::string& n) {
                               asked.push_back(n);
                               return c.answer;
                             }),
              0);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(f.names(), c.names);
    EXPECT_EQ(f.slot(1), c.slot1);
    EXPECT_EQ(f.slot(2), c.slot2);
    std::vector<std::string> records;
    // Every name left must still have its record, and no other record may remain.
    for (const auto& n : c.names) records.push_back(*n);
    EXPECT_EQ(f.records(), records);
    // The lists were saved as they now stand.
    EXPECT_EQ(kvtest::getSArr(f.s.db.get(), "SND_1"), c.slot1);
    // Entry 1 of SOUNDLIST names slot 1's array SND_1 while the slot holds anything, and is empty
    // once the slot is emptied.
    EXPECT_EQ(kvtest::getSArr(f.s.db.get(), "SOUNDLIST")[1],
              c.slot1.empty() ? std::nullopt : std::optional<std::string>("SND_1"));
  }
}

TEST(WaveRecords, Rename) {
  const struct {
    const char* what;
    std::string oldName, newName;
    int code;
    Items names, slot1;
    // A renamed sound moves to the end of the names, and each slot entry follows it. An empty or
    // blank name changes nothing and returns 0. A name matching any record, in any case, gives
    // ERR_DUPKEY.
    std::vector<std::string> records;
  } cases[] = {
      {"plain", "b", "boom", 0, {"a", "c", "d", "e", "boom"}, {"boom", "d", "boom"},
       {"a", "c", "d", "e", "boom"}},
      {"only its own case", "b", "B", 0, {"a", "c", "d", "e", "B"}, {"B", "d", "B"},
       {"B", "a", "c", "d", "e"}},
      {"empty", "b", "", 0, {"a", "b", "c", "d", "e"}, {"b", "d", "b"}, {"a", "b", "c", "d", "e"}},
      {"blanks", "b", "   ", 0, {"a", "b", "c", "d", "e"}, {"b", "d", "b"}, {"a", "b", "c", "d", "e"}},
      {"another sound", "b", "d", ERR_DUPKEY, {"a", "b", "c", "d", "e"}, {"b", "d", "b"},
       {"a", "b", "c", "d", "e"}},
      {"another sound in another case", "b", "D", ERR_DUPKEY, {"a", "b", "c", "d", "e"},
       {"b", "d", "b"}, {"a", "b", "c", "d", "e"}},
      {"a record that is not offered", "b", "x", ERR_DUPKEY, {"a", "b", "c", "d", "e"},
       {"b", "d", "b"}, {"a", "b", "c", "d", "e", "x"}},
      {"a record gone already", "gone", "new", 0, {"a", "b", "c", "d", "e", "new"},
       {"b", "d", "b"}, {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // Only this case adds a record x of form 0, which is in the database but outside the names
    // list.
    if (std::string(c.what) == "a record that is not offered") putWave(f.s.db.get(), "x", 0);
    EXPECT_EQ(slRenameSound(f.s.lists, c.oldName, c.newName), c.code);
    EXPECT_EQ(f.names(), c.names);
    EXPECT_EQ(f.slot(1), c.slot1);
    std::vector<std::string> records = f.records();
    // Records are compared sorted, since their order need not follow the names. In the case-only
    // rename, B comes before a.
    std::sort(records.begin(), records.end());
    std::vector<std::string> want = c.records;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(records, want);
    // The saved slot list is checked only for renames that succeed with a non-blank name.
    if (c.code == 0 && c.newName.find_first_not_of(' ') != std::string::npos) {
      EXPECT_EQ(kvtest::getSArr(f.s.db.get(), "SND_1"), c.slot1);
    }
  }
}

}  // namespace
