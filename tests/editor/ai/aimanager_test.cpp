// The AI manager of a mission: strategies saved under their positions, the descriptor kept in step
// with the current strategies, a player exchange, the compile with its refusals, its progress box
// and its error box; and the tactics of a strategy.
#include <algorithm>

#include "ai/ai_aiobj.h"
#include "editor/doc/tactics.h"
#include "platform/strtable.h"
#include "tests/editor/ai/aitest.h"

namespace {

using aitest::AiTest;
using kvtest::FakeMission;
using Names = std::vector<std::string>;

// Record name and object name of each strategy of the player in the database.
Names stored(cRdb32* db, int player) {
  Names out;
  for (const AiStgListItem& i : CreateStrategList(db, player, -1))
    out.push_back(std::string(i.recordName) + " " + i.name);
  return out;
}

Names listed(const CAiManager& ai, int player) {
  Names out;
  for (int i = 0; i < ai.StrategCount(player); ++i) out.push_back(ai.GetStrategAt(player, i)->name());
  return out;
}

// An open item document of a player, as the window program registers it.
class FakeAiDoc : public IAiItemDoc {
 public:
  FakeAiDoc(const void* o, int p) : object(o), player(p) {}
  const void* Object() const override { return object; }
  int Player() const override { return player; }
  void Rebind(void* o, SArr*, int p) override {
    object = o;
    player = p;
  }
  void RenumberPlayer(int a, int b) override {
    if (player == a) player = b;
  }
  void OnCloseDocument() override { closed = true; }
  bool SaveModified() override { return true; }
  bool OnSaveDocument() override { return true; }
  void SetModifiedFlag(bool) override {}
  const void* object;
  int player;
  bool closed = false;
};

class AiManager : public AiTest {
 protected:
  // Saves the manager into a new database (the descriptor takes the names) and reads it into
  // `into` with a copy of the descriptor.
  RdbPtr saveAndReload(FakeMission& from, FakeMission& into, const std::string& name) {
    RdbPtr db = newDb(name);
    EXPECT_EQ(from.ai.Save(db.get()), 1);
    from.ai.SyncPlayers(&from.desc, 2);
    into.desc = from.desc;
    EXPECT_EQ(into.ai.Load(&into, db.get()), 1);
    into.ai.SyncPlayers(&into.desc, 1);
    return db;
  }
};

TEST_F(AiManager, SavingRenumbersByPositionAndNamesTheCurrentStrategy) {
  FakeMission m("/w/reef.nvd");
  m.addPlayer(2, 1);
  for (const char* n : {"A", "B", "C"}) m.ai.CreateNewStrateg(n, 2, 1, nullptr);
  // Player 5 has a list but no slot in the descriptor: nothing of it is written.
  m.ai.CreateNewStrateg("X", 5, 1, nullptr);
  EXPECT_EQ(m.ai.CurrentStrateg(2)->name(), "A");  // the first of a list

  // The third becomes current through the descriptor's name, as after a load.
  FakeMission loaded("/w/reef.nvd");
  RdbPtr first = newDb("first");
  ASSERT_EQ(m.ai.Save(first.get()), 1);
  EXPECT_EQ(stored(first.get(), 2), (Names{"STRATEG2000 A", "STRATEG2001 B", "STRATEG2002 C"}));
  EXPECT_TRUE(stored(first.get(), 5).empty());
  EXPECT_EQ(first->RecChk(M_AOBJ, "AIBOSS"), -4);  // no arbiter, no record
  m.desc.GetPlayer(2)->SetName("STRATEG2002");
  loaded.desc = m.desc;
  ASSERT_EQ(loaded.ai.Load(&loaded, first.get()), 1);
  loaded.ai.SyncPlayers(&loaded.desc, 1);
  EXPECT_EQ(loaded.ai.Arbiter(), nullptr);
  ASSERT_NE(loaded.ai.CurrentStrateg(2), nullptr);
  EXPECT_EQ(loaded.ai.CurrentStrateg(2)->name(), "C");

  // Deleting the middle one moves the next one down.
  loaded.ai.DeleteStrateg(2, loaded.ai.GetStrategAt(2, 1), true);
  RdbPtr second = newDb("second");
  ASSERT_EQ(loaded.ai.Save(second.get()), 1);
  loaded.ai.SyncPlayers(&loaded.desc, 2);
  EXPECT_EQ(stored(second.get(), 2), (Names{"STRATEG2000 A", "STRATEG2001 C"}));
  EXPECT_EQ(loaded.desc.GetPlayer(2)->Name(), "STRATEG2001");
  EXPECT_EQ(loaded.desc.AiBlockCount(), 1);
  EXPECT_EQ(loaded.desc.AiBlockName(0), "C");
  EXPECT_EQ(loaded.desc.AiBlockSlot(0), 2);
  EXPECT_EQ(loaded.desc.GetPlayer(2)->AiBlock(), 0);

  // Deleting the current one leaves the player without a name.
  loaded.ai.DeleteStrateg(2, loaded.ai.CurrentStrateg(2), true);
  loaded.ai.SyncPlayers(&loaded.desc, 2);
  EXPECT_EQ(loaded.desc.GetPlayer(2)->Name(), "");
  EXPECT_EQ(loaded.desc.AiBlockCount(), 0);
}

TEST_F(AiManager, ExchangedPlayersKeepTheirCurrentStrategiesThroughSaveAndReload) {
  FakeMission m("/w/reef.nvd");
  m.addPlayer(2, 1);
  m.addPlayer(5, 3);
  for (const char* n : {"A2", "B2"}) m.ai.CreateNewStrateg(n, 2, 1, nullptr);
  for (const char* n : {"A5", "B5"}) m.ai.CreateNewStrateg(n, 5, 3, nullptr);
  m.desc.GetPlayer(2)->SetName("STRATEG2001");
  m.desc.GetPlayer(5)->SetName("STRATEG5001");
  FakeMission a("/w/reef.nvd");
  RdbPtr db0 = newDb("zero");
  ASSERT_EQ(m.ai.Save(db0.get()), 1);
  a.desc = m.desc;
  a.ai.Load(&a, db0.get());
  a.ai.SyncPlayers(&a.desc, 1);
  ASSERT_EQ(a.ai.CurrentStrateg(2)->name(), "B2");
  ASSERT_EQ(a.ai.CurrentStrateg(5)->name(), "B5");
  FakeAiDoc doc2(a.ai.GetStrategAt(2, 0), 2), doc5(a.ai.GetStrategAt(5, 0), 5);
  a.ai.AddAiDoc(&doc2);
  a.ai.AddAiDoc(&doc5);

  a.ai.SwapPlayers(2, 5);
  ASSERT_EQ(a.desc.ReplacePlayer(2, 5), 1);
  EXPECT_EQ(listed(a.ai, 2), (Names{"A5", "B5"}));
  EXPECT_EQ(a.ai.CurrentStrateg(2)->name(), "B5");
  // The name goes with the list; the next save renames it.
  EXPECT_EQ(a.ai.CurrentName(5), "STRATEG2001");
  // The open documents follow their strategies both ways.
  EXPECT_EQ(doc2.player, 5);
  EXPECT_EQ(doc5.player, 2);

  FakeMission b("/w/reef.nvd");
  RdbPtr db = saveAndReload(a, b, "one");
  EXPECT_EQ(b.ai.CurrentStrateg(2)->name(), "B5");
  EXPECT_EQ(b.ai.CurrentStrateg(5)->name(), "B2");
  EXPECT_EQ(a.desc.GetPlayer(2)->Name(), "STRATEG2001");
  EXPECT_EQ(a.desc.GetPlayer(5)->Name(), "STRATEG5001");
  EXPECT_EQ(a.desc.AiBlockCount(), 2);
  EXPECT_EQ(a.desc.AiBlockName(0), "B5");
  EXPECT_EQ(a.desc.AiBlockName(1), "B2");
  a.ai.RemoveAiDoc(&doc2);
  a.ai.RemoveAiDoc(&doc5);
}

TEST_F(AiManager, CompileStoresOnlyWhatPassesAndRefusesWithTheMessages) {
  const std::string stgKey1 = script("one.stg", kvtest::StrategyScript("Raider", 1));
  const std::string stgKey2 = script("two.stg", kvtest::StrategyScript("Guard", 2));
  const std::string arb = script("boss.arb", kvtest::ArbiterScript("Boss"));
  struct Case {
    std::string path;
    int expected, key;
    bool stored;
    int rejection;
    std::string message;
  } cases[] = {
      {stgKey1, 3, 1, true, AI_REJECT_NONE, ""},
      {arb, 3, 1, false, AI_REJECT_KIND,
       kv::stringFormat(28336, AiKindName(4).c_str(), AiKindName(3).c_str())},
      {stgKey2, 3, 1, false, AI_REJECT_KEY,
       kv::stringFormat(28351, AiSideName(2).c_str(), AiSideName(1).c_str())},
      {stgKey1, 4, 1, false, AI_REJECT_KIND,
       kv::stringFormat(28336, AiKindName(3).c_str(), AiKindName(4).c_str())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " expected " + std::to_string(c.expected));
    FakeMission m("/w/reef.nvd");
    int kind = c.expected;
    AiCompiled r = m.ai.CompileChecked(c.path.c_str(), c.key, 0, kind, nullptr, true);
    EXPECT_EQ(static_cast<bool>(r), c.stored);
    EXPECT_EQ(m.ai.StrategCount(0), c.stored ? 1 : 0);
    EXPECT_EQ(m.ai.Arbiter(), nullptr);
    EXPECT_EQ(m.ai.Rejection(), c.rejection);
    EXPECT_EQ(takeShown(), c.message.empty() ? Names{} : Names{c.message});
    if (c.stored) {
      EXPECT_EQ(m.ai.CurrentStrateg(0), r.strategy());
    }
  }
  // An arbiter where one is expected replaces the arbiter; an event list is the caller's.
  FakeMission m("/w/reef.nvd");
  m.ai.CreateArbitr("Old");
  int kind = 4;
  AiCompiled r = m.ai.CompileChecked(arb.c_str(), 0, 0, kind, nullptr, true);
  ASSERT_TRUE(r);
  EXPECT_EQ(m.ai.Arbiter(), r.arbiter());
  EXPECT_EQ(m.ai.Arbiter()->name(), "Boss");
  const std::string events =
      script("ev.txt", "OpenEvents(\"E\")\nEvent(1) { ActNone(); }\nCloseEvents()\n");
  kind = 5;
  AiCompiled ev = m.ai.CompileChecked(events.c_str(), 0, 0, kind, nullptr, true);
  ASSERT_TRUE(ev);
  EXPECT_TRUE(ev.owned.events);
  // A compile in place of a strategy rebinds its open document.
  PlrData* old = m.ai.CreateNewStrateg("Old", 0, 1, nullptr);
  FakeAiDoc doc(old, 0);
  m.ai.AddAiDoc(&doc);
  kind = 3;
  AiCompiled again = m.ai.CompileChecked(stgKey1.c_str(), 1, 0, kind, old, true);
  ASSERT_TRUE(again);
  EXPECT_EQ(listed(m.ai, 0), Names{"Raider"});
  EXPECT_EQ(doc.object, again.object);
  EXPECT_EQ(m.ai.CurrentStrateg(0), again.object);
  m.ai.RemoveAiDoc(&doc);
}

TEST_F(AiManager, ProgressCancelNestingAndTheErrorBox) {
  const std::string stg = script("one.stg", kvtest::StrategyScript("Raider", 1));
  CAiManager ai;
  int kind = 3;

  // The box shows the name, counts the calls; a cancel ends with -101 and string 28459.
  progress.cancel = true;
  EXPECT_FALSE(ai.Compile(stg.c_str(), kind, 1, 0, nullptr, false));
  EXPECT_EQ(ai.LastError().code, -101);
  EXPECT_EQ(takeShown(), Names{kv::stringText(28459)});
  EXPECT_EQ(progress.name, stg);
  EXPECT_TRUE(progress.ended);
  EXPECT_FALSE(CAiManager::CompileRunning());

  // A compile started from inside the box is refused; the outer one goes on.
  progress.cancel = false;
  CAiManager other;
  bool refused = false;
  progress.inside = [&] {
    int k = 3;
    if (!other.Compile(stg.c_str(), k, 1, 0, nullptr, true)) refused = true;
  };
  EXPECT_TRUE(ai.Compile(stg.c_str(), kind, 1, 0, nullptr, false));
  EXPECT_TRUE(refused);
  EXPECT_EQ(other.StrategCount(0), 0);
  EXPECT_GT(progress.steps, 0u);
  progress.inside = nullptr;

  // An error in a temporary copy is reported under the document's name, its line counted from
  // 0 and its carriage return cut; the name is forgotten after the compile.
  const std::string temp = script("_kv7.tmp", kvtest::BrokenScript());
  ai.SetDisplayName("Reef - Raider");
  EXPECT_FALSE(ai.Compile(temp.c_str(), kind, 1, 0, nullptr, false));
  EXPECT_EQ(progress.name, "Reef - Raider");
  ASSERT_EQ(ai.LastError().file, "Reef - Raider");
  const AiCompileError& e = ai.LastError();
  const std::string line = "Event(1) { NoSuchAction(); }";
  EXPECT_EQ(takeShown(), Names{kv::stringFormat(28334, e.code, excErrorText(e.code), "Reef - Raider",
                                            2, line.c_str())});
  EXPECT_FALSE(ai.Compile(temp.c_str(), kind, 1, 0, nullptr, false));
  EXPECT_EQ(ai.LastError().file, temp);
  takeShown();

  // Codes beyond 300 either way show the texts of 7800 and 7200.
  for (int code : {-1000, 1000}) {
    AiCompileError big;
    big.code = code;
    big.file = "x.stg";
    big.line = 5;
    ShowAiCompileError(big);
    const int clamped = code < 0 ? -300 : 300;
    EXPECT_EQ(takeShown(), Names{kv::stringFormat(28334, clamped, kv::stringText(7500 - clamped),
                                              "x.stg", 4, "")});
  }
}

TEST_F(AiManager, AnnouncesTheArbiterThenEachStrategy) {
  FakeMission m("/w/reef.nvd");
  m.ai.CreateNewStrateg("S0", 0, 1, nullptr);
  m.ai.CreateNewStrateg("S3", 3, 2, nullptr);
  m.ai.CreateArbitr("Boss");
  m.ai.AnnounceItems();
  EXPECT_EQ(sink.sent, (Names{"AIITEM 4 0 0 Boss", "AIITEM 3 0 1 S0", "AIITEM 3 3 2 S3"}));
}

// ---- Tactics ----

TEST(Tactics, FindNextAndDelete) {
  std::unique_ptr<PlrData> s = PlrDataCreate("S", 1, nullptr, -1);
  // Without a list: nothing found, nothing next.
  s->tactics.reset();
  EXPECT_EQ(CTactManager::FindTacticIndex(s.get(), nullptr), -1);
  EXPECT_EQ(CTactManager::NextTactic(s.get()), nullptr);
  EXPECT_EQ(CTactManager::GetTacticIterPos(s.get()), -1);

  TactData* t1 = CTactManager::CreateTactic(s.get(), "T1", 1, 0);
  TactData* t2 = CTactManager::CreateTactic(s.get(), "T2", 1, 0);
  TactData* t3 = CTactManager::CreateTactic(s.get(), "T3", 1, 0);
  CTactManager::DeleteTactic(s.get(), t2);
  EXPECT_EQ(CTactManager::FindTacticIndex(s.get(), t3), 1);
  CTactManager::DeleteTactic(s.get(), t1);
  EXPECT_EQ(CTactManager::FindTacticIndex(s.get(), t3), 0);
  CTactManager::ResetTacticIter(s.get());
  EXPECT_EQ(CTactManager::NextTactic(s.get()), t3);
  EXPECT_EQ(CTactManager::NextTactic(s.get()), nullptr);

  // Behind an entry without a tactic nothing is found, and deleting what is not found frees
  // nothing: the list keeps it.
  s->tactics->items.insert(s->tactics->items.begin(), TactEntry());
  EXPECT_EQ(CTactManager::FindTacticIndex(s.get(), t3), -1);
  CTactManager::DeleteTactic(s.get(), t3);
  ASSERT_EQ(s->tactics->items.size(), 2u);
  EXPECT_EQ(s->tactics->items[1].tactic.get(), t3);
}

}  // namespace
