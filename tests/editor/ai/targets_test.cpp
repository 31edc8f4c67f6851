// The compile targets of an AI script: the stored record, what a load keeps of them, and how a
// compile for each target changes them.
#include <cstring>
#include <filesystem>

#include "editor/doc/aitargets.h"
#include "platform/strtable.h"
#include "platform/tempdir.h"
#include "tests/editor/ai/aitest.h"

namespace {

using aitest::AiTest;
using kvtest::FakeMission;
using Names = std::vector<std::string>;

std::string hexOf(const std::vector<unsigned char>& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

TEST(AiTargetRec, StoredFieldByField) {
  AiTargetRec r;
  r.key = 2;
  r.player = 5;
  r.position = 3;
  r.itemType = 54;
  r.path = "/w/reef.nvd";
  std::vector<unsigned char> out(AI_TARGET_REC_SIZE);
  AiTargetRecWrite(r, out.data());
  std::string golden = "0205" "03000000" "36000000" "2F772F726565662E6E7664";
  golden += std::string(2 * (AI_TARGET_REC_SIZE - 21), '0');
  EXPECT_EQ(hexOf(out), golden);
  EXPECT_EQ(AiTargetRecRead(out.data()), r);

  // A packed list is taken only when its element size is 270 and it holds its count exactly.
  const std::vector<unsigned char> blob = AiTargetsPack({r, r});
  ASSERT_EQ(blob.size(), 28 + 2 * AI_TARGET_REC_SIZE);
  EXPECT_EQ(AiTargetsUnpack(blob.data(), blob.size()).size(), 2u);
  struct Bad {
    const char* what;
    size_t at;
    uint32_t value;
    size_t length;
  } bad[] = {{"element size", 8, 269, blob.size()},
             {"count past the end", 12, 3, blob.size()},
             {"count short of the end", 12, 1, blob.size()},
             {"cut", 12, 2, blob.size() - 1},
             {"head only, cut", 12, 2, 27}};
  for (const Bad& b : bad) {
    std::vector<unsigned char> v = blob;
    kv::putU32(v.data() + b.at, b.value);
    EXPECT_TRUE(AiTargetsUnpack(v.data(), b.length).empty()) << b.what;
  }
}

class Targets : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    shell.open = {&reef};
    sink.tree = &tree;
    reef.addPlayer(0, 1);
    reef.addPlayer(2, 1);
    tree.InsertWorkspaceRoot();
    tree.InsertFile(tree.Root(), reef.Path());
    tree.AddMission(reef.Path());
    tree.OnPlayerAdd(1 << 16 | 0, false, &reef);
    tree.OnPlayerAdd(1 << 16 | 2, false, &reef);
    stg = script("raid.stg", kvtest::StrategyScript("Raider", 1));
    item = tree.InsertScript(tree.Root(), stg, 0, 0, nullptr, 0);
  }
  WsItemData* data() { return tree.GetItemData(item); }

  kvtest::FakeShell shell;
  CWorkspaceTree tree{&shell};
  FakeMission reef{"/w/reef.nvd"};
  std::string stg;
  WsItem item = WS_NONE;
};

TEST_F(Targets, LoadKeepsTargetsOfOpenMissionsAndTheirPlayers) {
  PlrData* s = reef.ai.CreateNewStrateg("Guard", 2, 1, nullptr);
  auto rec = [](int key, int player, int pos, int type, const char* path) {
    AiTargetRec r;
    r.key = static_cast<uint8_t>(key);
    r.player = static_cast<uint8_t>(player);
    r.position = pos;
    r.itemType = type;
    r.path = path;
    return r;
  };
  data()->targets = AiTargetsPack({rec(1, 2, 0, 54, "/w/reef.nvd"),    // the strategy
                                   rec(1, 2, 4, 54, "/w/reef.nvd"),    // no strategy there now
                                   rec(1, 6, 0, 11, "/w/reef.nvd"),    // no player 6
                                   rec(0, 255, 0, 4, "/w/reef.nvd"),   // the arbiter
                                   rec(1, 0, 0, 11, "/w/closed.nvd")}); // not open
  CEditTxtDoc doc(stg, &tree);
  doc.Bind(data(), &tree);
  const std::vector<AiTarget> t = doc.LoadTargets();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], (AiTarget{1, 2, s, 54, &reef}));
  EXPECT_EQ(t[1], (AiTarget{1, 2, nullptr, 11, &reef}));
  EXPECT_EQ(t[2], (AiTarget{0, 255, nullptr, 4, &reef}));
  // Stored back, the dropped ones are gone and the player keeps its position 0.
  doc.StoreTargets(t);
  const std::vector<AiTargetRec> back = AiTargetsUnpack(data()->targets.data(), data()->targets.size());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0], rec(1, 2, 0, 54, "/w/reef.nvd"));
  EXPECT_EQ(back[1], rec(1, 2, 0, 11, "/w/reef.nvd"));
}

TEST_F(Targets, ACompileTurnsAPlayerTargetIntoItsNewStrategy) {
  CEditTxtDoc doc(stg, &tree);
  doc.Bind(data(), &tree);
  // Without targets the dialog comes first; Cancel compiles nothing.
  EXPECT_EQ(doc.CompileFile(stg, true), 0);
  EXPECT_EQ(reef.ai.StrategCount(0), 0);
  EXPECT_TRUE(data()->targets.empty());
  EXPECT_TRUE(takeShown().empty());
  // OK with no box ticked: the user is told that nothing was compiled.
  shell.pick = [](CPickItems&) {};
  EXPECT_EQ(doc.CompileFile(stg, true), 0);
  EXPECT_EQ(takeShown(), Names{kv::stringText(28480)});
  EXPECT_EQ(reef.ai.StrategCount(0), 0);
  EXPECT_TRUE(data()->targets.empty());

  // Picked: computer player 0, which has no strategy.
  shell.pick = [](CPickItems& p) {
    const WsItem entry = p.Tree().Children(WS_NONE).front();
    p.SetChecked(p.Tree().Children(entry).front(), true);
  };
  EXPECT_EQ(doc.CompileFile(stg, true), 1);
  ASSERT_EQ(reef.ai.StrategCount(0), 1);
  PlrData* made = reef.ai.GetStrategAt(0, 0);
  EXPECT_EQ(sink.sent.back(), "AIITEM 3 0 1 Raider");
  EXPECT_TRUE(reef.modified);
  std::vector<AiTarget> t = doc.LoadTargets();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], (AiTarget{1, 0, made, 54, &reef}));
  // The tree shows the strategy under the computer player.
  const WsItem computer = tree.FindByType(tree.Root(), WS_COMPUTER);
  ASSERT_EQ(tree.Children(computer).size(), 1u);
  EXPECT_EQ(tree.Text(tree.Children(computer).front()), "Raider");

  // Again: the strategy is replaced in place; the target stays on it.
  shell.pick = nullptr;
  EXPECT_EQ(doc.CompileFile(stg, true), 1);
  ASSERT_EQ(reef.ai.StrategCount(0), 1);
  EXPECT_NE(reef.ai.GetStrategAt(0, 0), made);
  EXPECT_EQ(sink.sent.back(), "AIITEM 3 0 1 Raider replaces");
  EXPECT_EQ(tree.Children(computer).size(), 1u);
  EXPECT_EQ(tree.GetItemData(tree.Children(computer).front())->object, reef.ai.GetStrategAt(0, 0));
  EXPECT_EQ(doc.LoadTargets()[0].object, reef.ai.GetStrategAt(0, 0));

  // The check tells what the text compiles to and changes nothing.
  EXPECT_EQ(doc.CompileFile(stg, false), 1);
  EXPECT_EQ(takeShown(), Names{kv::stringFormat(28402, AiKindName(3).c_str())});
  EXPECT_EQ(reef.ai.StrategCount(0), 1);
}

// A script that writes a whole database (the sample's arbiter script does) compiles to no single
// object: the check says so, and the database it wrote is nowhere once the check is over: not in
// the folder the editor runs in, not where the script names it, not in the temporary folder.
TEST_F(Targets, TheCheckOfAScriptThatWritesADatabaseSaysSoAndLeavesNoDatabase) {
  kvtest::TempDir cwd;
  const kvtest::ScopedCwd inCwd(cwd.path());
  const std::string records = "name(\"F\", 1, 3)\nOpenFleet(\"Guard\", 1, 2)\nCloseFleet()\nclose()\n";
  const struct {
    const char* what;
    std::string opening;
  } cases[] = {
      {"a bare name", "create(\"AI\")\n"},
      {"a path of the game", "create(\"" + dir.file("STRATEGS") + "\")\n"},
      {"appended to", "append(\"" + dir.file("STRATEGS") + "\")\n"},
  };
  auto leftIn = [](const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().filename());
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string arb = script("whole.arb", c.opening + records);
    CEditTxtDoc doc(arb, &tree);
    EXPECT_EQ(doc.CompileFile(arb, false), 1);
    EXPECT_EQ(takeShown(), Names{kv::stringFormat(28402, AiKindName(AI_RESULT_END).c_str())});
    EXPECT_EQ(leftIn(cwd.path(), ""), Names{});
    EXPECT_EQ(leftIn(dir.path(), "STRATEGS"), Names{});
    EXPECT_EQ(leftIn(kv::privateTempDir(), "_kv"), Names{});
    EXPECT_EQ(reef.ai.Arbiter(), nullptr);
    EXPECT_FALSE(reef.modified);
  }
}

}  // namespace
