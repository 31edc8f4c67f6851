#include "lib/cfg/gameconfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "lib/exc/exc.h"
#include "lib/snd/mixer.h"
#include "platform/bytes.h"
#include "platform/mixer_fake.h"
#include "platform/path.h"
#include "platform/settings.h"
#include "tests/support/testutil.h"

namespace {

namespace fs = std::filesystem;

// A profile database in memory.
class MemDb final : public CfgProfileDb {
 public:
  // Returns false for an unknown record and leaves the output untouched; a found record is copied
  // whole, so the config sees its exact stored length.
  bool Get(const char* name, std::vector<unsigned char>* bytes) override {
    auto it = records.find(name);
    if (it == records.end()) return false;
    *bytes = it->second;
    return true;
  }
  // With failPut set every write throws through EXC_THROW, which is how ProfileFailuresReturnZero
  // makes saves fail; otherwise a record is replaced, not appended to.
  void Put(const char* name, const unsigned char* bytes, size_t size) override {
    if (failPut) EXC_THROW(-13);
    records[name].assign(bytes, bytes + size);
  }
  // Public so that tests can remove, resize or corrupt records between a save and a load.
  std::map<std::string, std::vector<unsigned char>> records;
  bool failPut = false;
};

class GameConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game);
    fs::create_directories(user);
    // Options and EditorBlock belong to the class, not to an instance, so values from an earlier
    // test would otherwise carry into this one.
    std::memset(cGameConfig::Options, 0, CFG_OPTIONS);
    std::memset(cGameConfig::EditorBlock, 0, CFG_EDITOR);
    makeSystem();
  }

  // A system of our own: a fixed disk at the root; a CD and a DVD mounted, a second CD drive
  // empty (in the fstab only), a USB stick and a network share, each at a folder of the test.
  void makeSystem() {
    const std::string block = root + "/sys/block";
    // Creates a block device folder with an optional removable flag and device type file, each
    // ending in a newline as sysfs writes them; an empty argument leaves that file out, as for
    // sr1, which has no type file.
    auto node = [&](const std::string& dir, const std::string& removable,
                    const std::string& type = "") {
      fs::create_directories(block + "/" + dir + "/device");
      if (!removable.empty()) kvtest::writeFile(block + "/" + dir + "/removable", removable + "\n");
      if (!type.empty()) kvtest::writeFile(block + "/" + dir + "/device/type", type + "\n");
    };
    // sda is fixed and holds the root partition, sdb is removable and holds the USB partition, sdc
    // and sr0 are removable with type 5, and sr1 is removable with no type.
    node("sda", "0", "0");
    fs::create_directories(block + "/sda/sda1");
    node("sdb", "1", "0");
    fs::create_directories(block + "/sdb/sdb1");
    node("sdc", "1", "5");
    node("sr0", "1", "5");
    node("sr1", "1");
    for (const char* dir : {"cdrom", "cdrom1", "dvd", "usb", "net", "my disc"})
      fs::create_directories(root + "/" + dir);
    // The mounts table escapes a blank in a mount point as \040, as the kernel's table does; the
    // last line mounts sr0 a second time, on the folder with a blank.
    kvtest::writeFile(root + "/mounts",
                      "/dev/sda1 / ext4 rw 0 0\n"
                      "/dev/sr0 " + root + "/cdrom iso9660 ro 0 0\n"
                      "/dev/sdc " + root + "/dvd udf ro 0 0\n"
                      "/dev/sdb1 " + root + "/usb vfat rw 0 0\n"
                      "server:/export " + root + "/net nfs4 rw 0 0\n"
                      "/dev/sr0 " + escaped(root) + "/my\\040disc iso9660 ro 0 0\n");
    // sr1 appears only in fstab, with a trailing slash on its mount point, which makes it the
    // CD-ROM drive with no disc mounted.
    kvtest::writeFile(root + "/fstab",
                      "# the second drive has no disc\n"
                      "/dev/sr1 " + root + "/cdrom1/ udf,iso9660 user,noauto 0 0\n");
    drives.mounts = root + "/mounts";
    drives.fstab = root + "/fstab";
    drives.sysBlock = block;
    cd = root + "/cdrom";
  }
  // Writes each blank as \040; for example "/t/my disc" becomes "/t/my\040disc".
  static std::string escaped(const std::string& path) {
    std::string out;
    for (char c : path) out += c == ' ' ? std::string("\\040") : std::string(1, c);
    return out;
  }
  // The drive map: E, F, G, L the CD-ROM drives, H the USB stick, I the share, J the game's
  // disk.
  std::string driveMap() {
    // E is given with a trailing slash and F without one, so both forms have to match their mount
    // entries.
    return "[Drives]\nE = string \"" + root + "/cdrom/\"\nF = string \"" + root +
           "/dvd\"\nG = string \"" + root + "/cdrom1\"\nH = string \"" + root +
           "/usb\"\nI = string \"" + root + "/net\"\nJ = string \"" + game +
           "\"\nL = string \"" + root + "/my disc\"\n";
  }

  // Every installation value; `skip` leaves one out, `extra` adds lines to the Version key.
  std::string settings(const std::string& skip = "", const std::string& extra = "") {
    std::string lines[] = {
        "[SOFTWARE\\Corvane\\Korvessa\\Directories]",
        "MainPath = string \"" + game + "\"",
        "VideoPath = string \"C:\\\\Games\\\\Korvessa\\\\Video\"",
        "DataPath = string \"" + game + "/Data/\"",
        "SoundPath = string \"/snd\"",
        "MusicPath = string \"\"",
        "InstPath = string \"D:\"",
        "[SOFTWARE\\Corvane\\Korvessa\\Version]",
        "Version = number 0x10203",
        "Folder = string \"Korvessa\"",
        "LastPlayer = string \"Ann\"",
        "CharSet = number 204",
        "Server = string \"play.example.org\"",
    };
    std::string text;
    // rfind at 0 is a prefix test: a line is dropped when it starts with the name and a blank, so
    // skipping Version drops that value but keeps the section header, which ends in "Version]".
    for (const std::string& l : lines)
      if (skip.empty() || l.rfind(skip + " ", 0) != 0) text += l + "\n";
    // extra lands after the last section header, the Version one, so keys added this way belong to
    // that section.
    return text + extra;
  }
  void writeUser(const std::string& text) { kvtest::writeFile(user + "/settings.conf", text); }

  kvtest::TempDir tmp;
  std::string game = tmp.file("game");
  std::string user = tmp.file("user");
  std::string machine = tmp.file("machine");
  kv::SettingsStore store{user, machine};
  // The test's folder as the mount tables would name it (no links).
  std::string root = fs::canonical(tmp.path()).string();
  kv::DriveSources drives;
  std::string cd;  // where the CD of drive E is mounted
};

TEST_F(GameConfigTest, LoadsEveryValue) {
  std::string editor = "Editor = binary 01 02 03\n";
  writeUser(settings("", "CDAudioDrive = string \"e:\"\n" + editor) + driveMap());
  cGameConfig cfg(&store, &drives);
  // Both flags ask for the optional values as well, so the CD audio drive and the editor block are
  // read.
  ASSERT_EQ(cfg.Load(CFG_CDAUDIO | CFG_EDITORBLOCK), 1) << cfg.LoadError();
  EXPECT_EQ(std::string(cfg.MainPath), game + "/");
  // The value written with escaped backslashes comes back with forward slashes and a trailing
  // slash; MusicPath stays empty, and InstPath, a bare drive, gets no slash.
  EXPECT_STREQ(cfg.VideoPath, "C:/Games/Korvessa/Video/");
  EXPECT_EQ(std::string(cfg.DataPath), game + "/Data/");
  EXPECT_STREQ(cfg.SoundPath, "/snd/");
  EXPECT_STREQ(cfg.MusicPath, "");
  EXPECT_STREQ(cfg.InstPath, "D:");
  EXPECT_EQ(cfg.Version, 0x10203u);
  EXPECT_STREQ(cfg.Folder, "Korvessa");
  EXPECT_STREQ(cfg.PlayerName, "Ann");
  EXPECT_EQ(cfg.CharSet, 204u);
  EXPECT_STREQ(cfg.Server, "play.example.org");
  // The lower-case e: is stored upper-case.
  EXPECT_STREQ(cfg.CdAudioDrive, "E:");
  EXPECT_EQ(cGameConfig::EditorBlock[0], 1);
  EXPECT_EQ(cGameConfig::EditorBlock[2], 3);
  // Only the three given bytes are filled; the byte after them keeps the 0 that SetUp put there.
  EXPECT_EQ(cGameConfig::EditorBlock[3], 0);
  // A successful load also creates the SAVEGAME folder in the game folder.
  EXPECT_TRUE(fs::is_directory(game + "/SAVEGAME"));
}

TEST_F(GameConfigTest, MissingValuesFailAndChangeNothing) {
  for (const char* name : {"MainPath", "VideoPath", "DataPath", "SoundPath", "MusicPath",
                           "InstPath", "Version", "Folder", "LastPlayer", "CharSet", "Server"}) {
    // Each round leaves one value out; the load must fail, name that value in its error and leave
    // MainPath as it was set before.
    writeUser(settings(name));
    cGameConfig cfg(&store, &drives);
    std::strcpy(cfg.MainPath, "/before/");
    EXPECT_EQ(cfg.Load(CFG_CDAUDIO), 0) << name;
    EXPECT_NE(cfg.LoadError().find(name), std::string::npos) << cfg.LoadError();
    EXPECT_STREQ(cfg.MainPath, "/before/") << name;
  }
  writeUser(settings());
  cGameConfig cfg(&store, &drives);
  EXPECT_EQ(cfg.Load(CFG_EDITORBLOCK), 0);  // "Editor" is needed only when asked for
  // Load(0) asks for nothing optional, so the same text loads.
  EXPECT_EQ(cfg.Load(0), 1);
}

TEST_F(GameConfigTest, TheCdAudioDriveIsACdRomDriveOrNone) {
  // Each case adds a CDAudioDrive line to a full settings text with the drive map; an absent,
  // unknown or unsuitable value loads as NONE.
  struct {
    const char* extra;
    const char* drive;
  } cases[] = {{"", "NONE"},
               {"CDAudioDrive = string \"E:\"\n", "E:"},
               {"CDAudioDrive = string \"F:\"\n", "F:"},  // removable with the CD-ROM type
               {"CDAudioDrive = string \"g\"\n", "G:"},   // a drive without a disc
               {"CDAudioDrive = string \"H:\"\n", "NONE"},  // a USB stick
               {"CDAudioDrive = string \"I:\"\n", "NONE"},  // a network share
               {"CDAudioDrive = string \"J:\"\n", "NONE"},  // the fixed disk
               {"CDAudioDrive = string \"K:\"\n", "NONE"},  // no such drive
               {"CDAudioDrive = string \"L:\"\n", "L:"},    // a blank in the mount point
               {"CDAudioDrive = string \"none\"\n", "NONE"},
               {"CDAudioDrive = string \"E:\\\\\"\n", "NONE"},
               {"CDAudioDrive = string \"E:\\\\CD\"\n", "NONE"},  // longer than its field
               {"CDAudioDrive = number 4\n", "NONE"}};
  for (const auto& c : cases) {
    writeUser(settings("", c.extra) + driveMap());
    cGameConfig cfg(&store, &drives);
    // A bad drive never fails the load; it only falls back to NONE.
    ASSERT_EQ(cfg.Load(CFG_CDAUDIO), 1) << c.extra << cfg.LoadError();
    EXPECT_STREQ(cfg.CdAudioDrive, c.drive) << c.extra;
  }
}

TEST_F(GameConfigTest, MalformedOrOversizedValuesFail) {
  struct {
    std::string text;
    std::string error;
  } cases[] = {
      {settings() + "Broken = number\n", user + "/settings.conf:14: a number needs"},
      {settings("Version", "Version = string \"3\"\n"), "Version of SOFTWARE\\Corvane\\Korvessa\\Version is not a number"},
      {settings("LastPlayer", "LastPlayer = string \"" + std::string(64, 'n') + "\"\n"),
       "longer than 63 characters"},
      {settings("SoundPath") + "[SOFTWARE\\Corvane\\Korvessa\\Directories]\n"
                               "SoundPath = string \"/" + std::string(258, 's') + "\"\n",
       "SoundPath of SOFTWARE\\Corvane\\Korvessa\\Directories is too long for a folder"},
  };
  for (const auto& c : cases) {
    writeUser(c.text);
    cGameConfig cfg(&store, &drives);
    EXPECT_EQ(cfg.Load(0), 0);
    EXPECT_NE(cfg.LoadError().find(c.error), std::string::npos) << cfg.LoadError();
  }
  // A folder that fills its field exactly, slash included, still loads.
  writeUser(settings("SoundPath") + "[SOFTWARE\\Corvane\\Korvessa\\Directories]\n"
                                    "SoundPath = string \"/" + std::string(257, 's') + "\"\n");
  cGameConfig cfg(&store, &drives);
  EXPECT_EQ(cfg.Load(0), 1) << cfg.LoadError();
  // A slash plus 257 characters is 258 long; Load adds the trailing slash, giving 259, which still
  // fits, whereas one character more was refused above.
  EXPECT_EQ(std::strlen(cfg.SoundPath), 259u);
}

TEST_F(GameConfigTest, MainPathMustBeAnExistingFolder) {
  kvtest::writeFile(tmp.file("afile"), "x");
  // A path that does not exist, a path naming a file, and the empty string are all refused.
  for (const std::string& main : {tmp.file("missing"), tmp.file("afile"), std::string("")}) {
    std::string text = settings("MainPath");
    // The line goes right after the first line, the Directories header, so MainPath stays in its
    // section.
    text.insert(text.find('\n') + 1, "MainPath = string \"" + main + "\"\n");
    writeUser(text);
    cGameConfig cfg(&store, &drives);
    EXPECT_EQ(cfg.Load(0), 0) << main;
    EXPECT_NE(cfg.LoadError().find("is not an existing folder"), std::string::npos);
  }
}

// The drive hook is a lambda without captures, so the mapped folder reaches it through this
// global.
std::string g_driveK;

TEST_F(GameConfigTest, MainPathOnADriveLetterGoesThroughTheDriveMap) {
  struct HookScope {
    // The hook answers only for K and leaves every other letter unmapped; HookScope's destructor
    // puts the previous hook back, so later tests see it unchanged.
    kv::DriveMapHook before = kv::setDriveMapHook([](char drive, std::string& folder) {
      if (drive != 'K') return false;
      folder = g_driveK;
      return true;
    });
    ~HookScope() { kv::setDriveMapHook(before); }
  } hook;
  g_driveK = tmp.file("kdrive");
  fs::create_directories(g_driveK + "/Games/Korvessa");
  struct {
    const char* main;
    int loaded;
  } cases[] = {{"K:\\\\GAMES\\\\korvessa", 1}, {"k:/Games/Korvessa/", 1}, {"Q:\\\\Games", 0},
               {"K:\\\\Games\\\\Missing", 0}};
  // K with backslashes in other case and k with slashes both reach the mapped folder, whose names
  // differ in case from the value; Q has no mapping and Games\Missing does not exist, so both
  // fail.
  for (const auto& c : cases) {
    std::string text = settings("MainPath");
    text.insert(text.find('\n') + 1, std::string("MainPath = string \"") + c.main + "\"\n");
    writeUser(text);
    cGameConfig cfg(&store, &drives);
    ASSERT_EQ(cfg.Load(0), c.loaded) << c.main << " " << cfg.LoadError();
    if (!c.loaded) continue;
    // The field keeps the value as the settings hold it; the folders on disk keep their case.
    EXPECT_EQ(cfg.MainPath[0], c.main[0]);
    EXPECT_TRUE(fs::is_directory(g_driveK + "/Games/Korvessa/SAVEGAME"));
    EXPECT_EQ(cfg.PlayerFolder(), g_driveK + "/Games/Korvessa/SAVEGAME/Ann/");
  }
  // The fixture's game folder was never used, so no SAVEGAME appeared there.
  EXPECT_FALSE(fs::exists(game + "/SAVEGAME"));
}

TEST_F(GameConfigTest, MachineSettingsServeWhenTheUserHasNone) {
  // Only the machine folder holds settings; the user has no settings file.
  fs::create_directories(machine);
  kvtest::writeFile(machine + "/settings.conf", settings());
  cGameConfig cfg(&store, &drives);
  ASSERT_EQ(cfg.Load(0), 1) << cfg.LoadError();
  EXPECT_STREQ(cfg.PlayerName, "Ann");
  // The user's own value wins.
  ASSERT_EQ(store.setString(CFG_KEY_VERSION, "LastPlayer", "Bob"), 0);
  ASSERT_EQ(cfg.Load(0), 1);
  EXPECT_STREQ(cfg.PlayerName, "Bob");
}

TEST_F(GameConfigTest, SaveWritesEverythingInOneGoAndLoadReadsItBack) {
  // The user file holds only the drive map, which Save keeps beside the values it writes, as the
  // re-detection at the end shows.
  writeUser(driveMap());
  cGameConfig cfg(&store, &drives);
  // snprintf bounds the copy by the field size CFG_PATH.
  std::snprintf(cfg.MainPath, CFG_PATH, "%s", game.c_str());
  std::strcpy(cfg.VideoPath, "/v\\w");
  std::strcpy(cfg.InstPath, "");
  std::strcpy(cfg.Folder, "Korvessa");
  std::strcpy(cfg.PlayerName, "Ann");
  std::strcpy(cfg.Server, "srv");
  std::strcpy(cfg.CdAudioDrive, "E:");
  cfg.Version = 7;
  cfg.CharSet = 1;
  cGameConfig::EditorBlock[255] = 0xAB;
  // The flag writes the editor block too; on success MainPath also gains its trailing slash.
  ASSERT_EQ(cfg.Save(0, CFG_EDITORBLOCK), 1) << cfg.LoadError();
  EXPECT_EQ(std::string(cfg.MainPath), game + "/");
  std::string text = kvtest::readFile(user + "/settings.conf");
  // Save writes the section path with forward slashes and the version values in this order, ending
  // with the editor block as binary bytes.
  EXPECT_NE(text.find("[SOFTWARE/Corvane/Korvessa/Version]\n"
                      "Version = number 7\n"
                      "Folder = string \"Korvessa\"\n"
                      "LastPlayer = string \"Ann\"\n"
                      "CDAudioDrive = string \"E:\"\n"
                      "CharSet = number 1\n"
                      "Server = string \"srv\"\n"
                      "Editor = binary 00"),
            std::string::npos)
      << text;
  // Backslashes in a path become slashes on save, and a trailing slash is added.
  EXPECT_NE(text.find("VideoPath = string \"/v/w/\"\n"), std::string::npos);

  cGameConfig back(&store, &drives);
  // Clearing the byte first proves that the 0xAB after the load came from the file.
  cGameConfig::EditorBlock[255] = 0;
  ASSERT_EQ(back.Load(CFG_CDAUDIO | CFG_EDITORBLOCK), 1) << back.LoadError();
  EXPECT_EQ(std::string(back.MainPath), game + "/");
  EXPECT_STREQ(back.VideoPath, "/v/w/");
  EXPECT_STREQ(back.CdAudioDrive, "E:");
  EXPECT_EQ(back.Version, 7u);
  EXPECT_EQ(cGameConfig::EditorBlock[255], 0xAB);

  // Re-detection: the first CD-ROM drive of the drive map.
  std::strcpy(cfg.CdAudioDrive, "NONE");
  // The first argument makes Save detect the drive again: NONE is replaced by E, the first CD-ROM
  // drive of the drive map.
  ASSERT_EQ(cfg.Save(1, 0), 1);
  EXPECT_STREQ(cfg.CdAudioDrive, "E:");
}

TEST_F(GameConfigTest, TheGameFolderLiesOnAFixedDrive) {
  const struct {
    std::string main;
    int loaded;
  } cases[] = {
      {game, 1},
      {root + "/cdrom/", 0},     // a CD
      {root + "/cdrom/Game", 0},  // a folder on it
      {root + "/dvd", 0},        // removable with the CD-ROM type
      {root + "/usb", 0},        // removable
      {root + "/net/", 0},       // a network share
      {root + "/cdrom1", 1},     // the empty drive's mount point is a folder of the fixed disk
  };
  // A folder on the mounted CD, for the case that names a folder below a mount point.
  fs::create_directories(cd + "/game");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.main);
    std::string text = settings("MainPath") + "[SOFTWARE\\Corvane\\Korvessa\\Directories]\n" +
                       "MainPath = string \"" + c.main + "\"\n";
    writeUser(text);
    cGameConfig cfg(&store, &drives);
    // Each failing case names a folder on a CD, on a removable disk or on a network share.
    EXPECT_EQ(cfg.Load(0), c.loaded) << cfg.LoadError();
    if (c.loaded == 0) {
      EXPECT_NE(cfg.LoadError().find("not on a fixed drive"), std::string::npos) << cfg.LoadError();
      // A refused folder leaves MainPath empty.
      EXPECT_STREQ(cfg.MainPath, "");
    }
  }
  // Tables that cannot be read tell nothing against the folder.
  kv::DriveSources none{tmp.file("no-mounts"), tmp.file("no-fstab"), tmp.file("no-block")};
  // The three sources name files that do not exist, so no drive kind can be told and the game
  // folder is accepted.
  cGameConfig cfg(&store, &none);
  EXPECT_EQ(cfg.Load(0), 1) << cfg.LoadError();
}

TEST_F(GameConfigTest, FindCdDriveGivesTheFirstCdRomDriveOfTheMap) {
  const struct {
    std::string map;
    char drive;
  } cases[] = {
      {"", 0},
      {"C = string \"" + game + "\"\nD = string \"" + root + "/usb\"\n", 0},
      {"C = string \"" + game + "\"\nM = string \"" + root + "/cdrom1\"\nN = string \"" + cd +
           "\"\n",
       'M'},
      {"D = string \"" + root + "/dvd\"\nE = string \"" + cd + "\"\n", 'D'},
  };
  // An empty map, and a map of only the fixed disk and the USB stick, give 0; M, the drive with no
  // disc, is found before N, the mounted CD; D, the DVD, comes before E.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    writeUser("[Drives]\n" + c.map);
    cGameConfig cfg(&store, &drives);
    EXPECT_EQ(cfg.FindCdDrive(), c.drive);
  }
}

TEST_F(GameConfigTest, FailedSaveWritesNothing) {
  // The second line of this text has no '=', so the file cannot be read.
  const std::string broken = "[K]\nbroken\n";
  writeUser(broken);
  cGameConfig cfg(&store, &drives);
  EXPECT_EQ(cfg.Save(0, 0), 0);
  EXPECT_NE(cfg.LoadError().find(":2: expected '='"), std::string::npos) << cfg.LoadError();
  // A failed save leaves the file byte for byte as it was.
  EXPECT_EQ(kvtest::readFile(user + "/settings.conf"), broken);
}

TEST_F(GameConfigTest, RemoveDeletesTheProductsSubtree) {
  // Besides the settings there is a subkey below the product key and a sibling key outside it.
  writeUser(settings() + "[SOFTWARE\\Corvane\\Korvessa\\Version\\Sub]\nX = number 1\n"
                         "[SOFTWARE\\Corvane\\Tools]\nY = number 2\n");
  cGameConfig cfg(&store, &drives);
  // After the removal the product key answers keyExists with 2, the same code a second Remove
  // returns, while the Tools key outside the product still answers 0 and nothing loads any more.
  EXPECT_EQ(cfg.Remove(), 0);
  EXPECT_EQ(store.keyExists(CFG_KEY_PRODUCT), 2);
  EXPECT_EQ(store.keyExists("SOFTWARE\\Corvane\\Tools"), 0);
  EXPECT_EQ(cfg.Load(0), 0);
  EXPECT_EQ(cfg.Remove(), 2);
}

TEST_F(GameConfigTest, DefaultOptionsAreByteExact) {
  // offset -> byte; every other byte is 0. The sum of the block with the first word 0 is 192.
  const std::map<size_t, unsigned char> expect = {
      {0, 192}, {4, 130}, {8, 8},   {9, 0x0F}, {34, 1},  {38, 1},  {42, 1},  {46, 1},
      {47, 7},  {48, 1},  {52, 1},  {56, 3},   {58, 1},  {62, 1},  {67, 2},  {73, 1},
      {74, 1},  {78, 10}, {79, 1},  {84, 1},   {85, 1},  {105, 1}, {107, 2}, {108, 1}};
  unsigned char block[CFG_OPTIONS];
  // Filling with 0xEE first makes any byte that DefaultOptions does not write show as a failure,
  // since every expected byte is 0 or listed.
  std::memset(block, 0xEE, sizeof block);
  cGameConfig::DefaultOptions(block);
  for (size_t i = 0; i < CFG_OPTIONS; ++i) {
    auto it = expect.find(i);
    EXPECT_EQ(block[i], it == expect.end() ? 0 : it->second) << "offset " << i;
  }
}

TEST_F(GameConfigTest, DefaultKeysFollowTheTable) {
  cGameConfig cfg(&store, &drives);
  // The first nine system keys and the text ids shown for them come from fixed tables; the next
  // ten follow the formula in the loop below.
  const uint32_t sys[] = {78, 74, 55, 181, 200, 208, 205, 203, 1};
  const uint32_t text[] = {41478, 41479, 41481, 41480, 41263, 41264, 41265, 41266, 41217};
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(cfg.SysKeys[i], sys[i]) << i;
    EXPECT_EQ(cfg.SysKeyText[i], text[i]) << i;
  }
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(cfg.SysKeys[9 + i], 0x08000000u + 2 + i);  // digits 1 to 0
    EXPECT_EQ(cfg.SysKeyText[9 + i], 41747 + i);
    EXPECT_EQ(cfg.AiKeys[i], 0x4900003Bu + i);  // F1 to F10 with bits 24, 27, 30
  }
  // The tenth AI key is 0x3B plus 9.
  EXPECT_EQ(cfg.AiKeys[9], 0x49000044u);
  // Only the first accelerator key has a default; the second, like the first mouse key, is 0.
  EXPECT_EQ(cfg.AccKeys[0], 50u);
  EXPECT_EQ(cfg.AccKeys[1], 0u);
  EXPECT_EQ(cfg.MouKeys[0], 0u);
  EXPECT_EQ(cfg.CharSet, 1u);
}

TEST_F(GameConfigTest, SetDefaultsAndVolumesFromTheMixer) {
  auto script = std::make_shared<kv::FakeMixer::Script>();
  kv::MixerDestination d;
  d.line = kv::FakeMixer::line(kv::MixerLineKind::Speakers, "Speakers", 2, 1);
  d.sources = {kv::FakeMixer::line(kv::MixerLineKind::WaveOut, "Wave", 2, 2),
               kv::FakeMixer::line(kv::MixerLineKind::CompactDisc, "CD", 1, 3)};
  script->destinations = {d};
  script->values = {{1, {1000, 3001}}, {2, {65535, 65535}}, {3, {500}}};
  MixerDev* m = nullptr;
  // mixerInitWith puts the fake behind a mixer device, which MixerPtr owns until the end of the
  // test.
  ASSERT_EQ(mixerInitWith(&m, nullptr, std::make_unique<kv::FakeMixer>(script)), 0);
  MixerPtr owned(m);

  cGameConfig cfg(&store, &drives);
  std::strcpy(cfg.MainPath, "/x/");
  cfg.Version = 3;
  cGameConfig::EditorBlock[5] = 9;
  cfg.MixerPresent = true;
  cfg.Mixer = m;
  // With these flags SetDefaults clears the paths and the version, sets the CD drive to NONE,
  // takes the player name from the registered owner, clears the editor block and reads the volumes
  // into Options.
  cfg.SetDefaults(1, CFG_DEF_PLAYER | CFG_DEF_EDITOR);
  EXPECT_STREQ(cfg.MainPath, "");
  EXPECT_STREQ(cfg.CdAudioDrive, "NONE");
  EXPECT_EQ(cfg.Version, 0u);
  EXPECT_EQ(std::string(cfg.PlayerName), cGameConfig::RegisteredOwner());
  EXPECT_EQ(cGameConfig::EditorBlock[5], 0);
  const unsigned char* o = cGameConfig::Options;
  EXPECT_EQ(kv::getU32(o + 10), 250u);    // CD: a mono line fills only the left value
  EXPECT_EQ(kv::getU32(o + 14), 0u);      // no synthesizer slot
  EXPECT_EQ(kv::getU32(o + 26), 65535u);  // wave
  EXPECT_EQ(kv::getU32(o + 30), 2000u);   // master (1000 + 3001) / 2
  // A slot whose read fails gives 0 on its own.
  script->failGet[2] = 5;
  cfg.ReadVolumes();
  EXPECT_EQ(kv::getU32(o + 26), 0u);
  EXPECT_EQ(kv::getU32(o + 30), 2000u);
  cfg.MixerPresent = false;
  // Without a mixer the master volume becomes 0 as well.
  cfg.ReadVolumes();
  EXPECT_EQ(kv::getU32(o + 30), 0u);
}

// The seven records of a saved profile.
MemDb savedProfile(cGameConfig& cfg) {
  // Both saves must succeed; together they produce the seven records checked in the next test.
  MemDb db;
  EXPECT_EQ(cfg.SavePlayerTo(db), 1);
  EXPECT_EQ(cfg.SaveKeysTo(db), 1);
  return db;
}

TEST_F(GameConfigTest, ProfileRecordsHaveTheirSizesAndReadBack) {
  cGameConfig cfg(&store, &drives);
  std::strcpy(cfg.PlayerName, "Ann");
  std::strcpy(cfg.CdAudioDrive, "E:");
  cfg.SetDefaults(0, CFG_DEF_PLAYER);
  std::strcpy(cfg.LastLogin, "ann_online");
  std::strcpy(cfg.LastPassword, "12345678");
  cfg.SysKeys[79] = 0x1234;
  cfg.MouKeys[29] = 77;
  cGameConfig::Options[100] = 42;
  MemDb db = savedProfile(cfg);
  // cfgRecords gives each record's name and expected size; 80 four-byte system keys make the 320
  // bytes.
  ASSERT_EQ(db.records.size(), 7u);
  for (const CfgRecordSpec& r : cfgRecords) EXPECT_EQ(db.records[r.name].size(), r.size) << r.name;
  EXPECT_EQ(db.records["OPTIONS_PLAYER"].size(), 130u);
  EXPECT_EQ(db.records["SYSKEYS_PLAYER"].size(), 320u);
  // The password record ends in a 0 after its eight characters.
  EXPECT_EQ(db.records["LASTPSW"][8], 0);
  // Key 79 sits at byte 79 × 4 = 316, stored as a 32-bit value.
  EXPECT_EQ(kv::getU32(db.records["SYSKEYS_PLAYER"].data() + 79 * 4), 0x1234u);

  cGameConfig back(&store, &drives);
  std::strcpy(back.PlayerName, "Ann");
  std::strcpy(back.CdAudioDrive, "E:");
  // Zeroing the static options proves that the 42 read back came from the record.
  std::memset(cGameConfig::Options, 0, CFG_OPTIONS);
  ASSERT_EQ(back.LoadPlayerFrom(db), 1);
  EXPECT_TRUE(back.ProfileLoaded);
  EXPECT_EQ(cGameConfig::Options[100], 42);
  EXPECT_EQ(back.SysKeys[79], 0x1234u);
  EXPECT_EQ(back.MouKeys[29], 77u);
  EXPECT_STREQ(back.LastLogin, "ann_online");
  EXPECT_STREQ(back.LastPassword, "12345678");
}

TEST_F(GameConfigTest, AChangedOptionsByteGivesDefaultOptionsButKeepsTheKeys) {
  cGameConfig cfg(&store, &drives);
  std::strcpy(cfg.PlayerName, "Ann");
  cfg.SetDefaults(0, CFG_DEF_PLAYER);
  // A changed option is saved along with the sum of the saved block.
  cGameConfig::Options[20] = 5;
  cfg.AccKeys[3] = 99;
  MemDb db = savedProfile(cfg);
  // Editing a byte of the stored record afterwards makes the stored sum wrong, so the load falls
  // back to the default options while the key records still load.
  db.records["OPTIONS_PLAYER"][20] = 6;

  cGameConfig back(&store, &drives);
  std::strcpy(back.PlayerName, "Ann");
  ASSERT_EQ(back.LoadPlayerFrom(db), 1);
  unsigned char defaults[CFG_OPTIONS];
  cGameConfig::DefaultOptions(defaults);
  EXPECT_EQ(std::memcmp(cGameConfig::Options, defaults, CFG_OPTIONS), 0);
  EXPECT_EQ(back.AccKeys[3], 99u);
}

TEST_F(GameConfigTest, OddRecordsAreTreatedAsMissing) {
  cGameConfig cfg(&store, &drives);
  std::strcpy(cfg.PlayerName, "Ann");
  std::strcpy(cfg.CdAudioDrive, "NONE");
  cfg.SetDefaults(0, CFG_DEF_PLAYER);
  cfg.AccKeys[0] = 11;
  cfg.AiKeys[0] = 12;
  std::strcpy(cfg.LastLogin, "someone");
  cGameConfig::Options[8] = 2;
  cGameConfig::Options[67] = 3;
  MemDb good = savedProfile(cfg);

  // Each case damages one record of a good profile; a missing or oversized login, an oversized
  // password, options or AI keys, or short accelerator keys fall back to defaults and the load
  // succeeds, but without options or mouse keys the load fails and changes nothing.
  struct {
    const char* what;
    const char* record;
    size_t size;  // new length; 0 removes it
    int loaded;
  } cases[] = {
      {"no last login", "LASTLOG", 0, 1},
      {"oversized last login", "LASTLOG", 65, 1},
      {"oversized password", "LASTPSW", 10, 1},
      {"oversized options", "OPTIONS_PLAYER", 131, 1},
      {"short accelerator keys", "ACCKEYS_PLAYER", 396, 1},
      {"oversized AI keys", "AIKEYS_PLAYER", 44, 1},
      {"no options", "OPTIONS_PLAYER", 0, 0},
      {"no mouse keys", "MOUKEYS_PLAYER", 0, 0},
  };
  for (const auto& c : cases) {
    MemDb db = good;
    // Size 0 removes the record; any other size cuts it short or pads it with 'x'.
    if (c.size == 0) db.records.erase(c.record);
    else db.records[c.record].resize(c.size, 'x');
    cGameConfig back(&store, &drives);
    std::strcpy(back.PlayerName, "Ann");
    std::strcpy(back.CdAudioDrive, "NONE");
    std::strcpy(back.LastLogin, "before");
    back.AccKeys[0] = 5;
    std::memset(cGameConfig::Options, 0, CFG_OPTIONS);
    EXPECT_EQ(back.LoadPlayerFrom(db), c.loaded) << c.what;
    EXPECT_EQ(back.ProfileLoaded, c.loaded == 1) << c.what;
    if (!c.loaded) {
      EXPECT_STREQ(back.LastLogin, "before") << c.what;  // nothing changed
      EXPECT_EQ(back.AccKeys[0], 5u) << c.what;
      continue;
    }
    // A missing or oversized last login falls back to the player's name.
    EXPECT_STREQ(back.LastLogin, std::strcmp(c.record, "LASTLOG") == 0 ? "Ann" : "someone")
        << c.what;
    // A short accelerator record gives back the default 50 for the first key.
    EXPECT_EQ(back.AccKeys[0], std::strcmp(c.record, "ACCKEYS_PLAYER") == 0 ? 50u : 11u)
        << c.what;
    // An oversized AI record gives back the default first AI key.
    EXPECT_EQ(back.AiKeys[0], std::strcmp(c.record, "AIKEYS_PLAYER") == 0 ? 0x4900003Bu : 12u)
        << c.what;
    bool defaults = std::strcmp(c.record, "OPTIONS_PLAYER") == 0;
    // Offsets 67 and 8 come from the stored record unless the options were replaced by the
    // defaults, which hold 2 and 8 there.
    EXPECT_EQ(cGameConfig::Options[67], defaults ? 2 : 3) << c.what;
    // Without CD audio a stored 2 at offset 8 becomes 1.
    EXPECT_EQ(cGameConfig::Options[8], defaults ? 8 : 1) << c.what;
  }
}

TEST_F(GameConfigTest, StoredStringsAreAlwaysTerminated) {
  cGameConfig cfg(&store, &drives);
  std::strcpy(cfg.PlayerName, "Ann");
  cfg.SetDefaults(0, CFG_DEF_PLAYER);
  MemDb db = savedProfile(cfg);
  // Each record is one byte longer than its string field can hold: 64 for the login and 9 for the
  // password, so the loaded strings keep 63 and 8 characters and end in 0.
  db.records["LASTLOG"].assign(64, 'L');
  db.records["LASTPSW"].assign(9, 'P');
  ASSERT_EQ(cfg.LoadPlayerFrom(db), 1);
  EXPECT_EQ(std::string(cfg.LastLogin), std::string(63, 'L'));
  EXPECT_EQ(std::string(cfg.LastPassword), std::string(8, 'P'));
}

TEST_F(GameConfigTest, OutOfRangeOptionIsMendedBeforeTheSumIsChecked) {
  cGameConfig cfg(&store, &drives);
  std::strcpy(cfg.PlayerName, "Ann");
  cfg.SetDefaults(0, CFG_DEF_PLAYER);
  // The default table holds 2 at offset 67 and 0 at offset 50, so a 4 at 50 after the load would
  // show that the stored options were kept.
  cGameConfig::Options[67] = 0;
  cGameConfig::Options[50] = 4;
  MemDb db = savedProfile(cfg);
  ASSERT_EQ(cfg.LoadPlayerFrom(db), 1);
  // 0 became 1, which no longer matches the stored sum: the options are the defaults.
  EXPECT_EQ(cGameConfig::Options[67], 2);
  EXPECT_EQ(cGameConfig::Options[50], 0);
}

TEST_F(GameConfigTest, ProfileFailuresReturnZero) {
  cGameConfig cfg(&store, &drives);
  MemDb db;
  // With no player name the load gives up at once.
  EXPECT_EQ(cfg.LoadPlayerFrom(db), 0);  // no player
  std::strcpy(cfg.PlayerName, "Ann");
  db.failPut = true;
  // excRun returns 0 when nothing escaped the block, showing that both saves caught the exception
  // thrown by Put.
  EXPECT_EQ(excRun([&] {
              EXPECT_EQ(cfg.SavePlayerTo(db), 0);
              EXPECT_EQ(cfg.SaveKeysTo(db), 0);
            }),
            0);
}

TEST_F(GameConfigTest, PlayerNamesThatCannotBeFoldersAreRefused) {
  // Names with blanks, apostrophes, UTF-8, single dots and dashes pass; empty names, dot-dot
  // anywhere, path separators, a colon, wildcard and redirection characters, quotes, tabs and DEL
  // do not.
  for (const char* ok : {"Ann", "Ann O'Neil", "caf\xC3\xA9", "a.b", "x-1_2"})
    EXPECT_TRUE(cGameConfig::PlayerNameValid(ok)) << ok;
  for (const char* bad : {"", "..", "../x", "a/b", "a\\b", "a..b", "a:b", "a*", "a?", "a|b",
                          "<a>", "\"a\"", "tab\there", "\x7F"})
    EXPECT_FALSE(cGameConfig::PlayerNameValid(bad)) << bad;
  // The limit is 63 bytes; one more is refused.
  EXPECT_FALSE(cGameConfig::PlayerNameValid(std::string(64, 'a').c_str()));
  EXPECT_TRUE(cGameConfig::PlayerNameValid(std::string(63, 'a').c_str()));

  cGameConfig cfg(&store, &drives);
  std::snprintf(cfg.MainPath, CFG_PATH, "%s/", game.c_str());
  std::strcpy(cfg.PlayerName, "../x");
  // An invalid name gives no folder, and creating it fails without making anything outside the
  // game folder.
  EXPECT_EQ(cfg.PlayerFolder(), "");
  EXPECT_NE(cfg.CreatePlayerFolder(), 0);
  EXPECT_FALSE(fs::exists(tmp.file("x")));
}

TEST_F(GameConfigTest, PlayerFolderIsFoundWhateverItsCase) {
  cGameConfig cfg(&store, &drives);
  std::snprintf(cfg.MainPath, CFG_PATH, "%s/", game.c_str());
  std::strcpy(cfg.PlayerName, "Ann");
  // With no save folder yet, the path uses the upper-case SAVEGAME and the name as given.
  EXPECT_EQ(cfg.PlayerFolder(), game + "/SAVEGAME/Ann/");
  EXPECT_FALSE(cfg.PlayerFolderExists());
  fs::create_directories(game + "/SaveGame/ANN");
  // An existing folder matching in any case is found and used as it is spelt on disk.
  EXPECT_EQ(cfg.PlayerFolder(), game + "/SaveGame/ANN/");
  EXPECT_TRUE(cfg.PlayerFolderExists());
  std::strcpy(cfg.PlayerName, "Bob");
  // A new player's folder goes into the existing SaveGame rather than a new SAVEGAME.
  EXPECT_EQ(cfg.CreatePlayerFolder(), 0);
  EXPECT_TRUE(fs::is_directory(game + "/SaveGame/Bob"));
  EXPECT_FALSE(fs::exists(game + "/SAVEGAME"));
}

}  // namespace
