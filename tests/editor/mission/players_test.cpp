// Player operations of the document that need no map object: exchanging two players' slots.
#include "tests/editor/mission/missionfixture.h"

namespace mtest {
namespace {

class MissionPlayers : public MissionTest {};

TEST_F(MissionPlayers, ExchangingTwoPlayersMovesTheirRelationsAndComputerPlayers) {
  auto doc = newMission();
  CDescriptor& d = *doc->Descriptor();
  // Player 2 is made with start x 3 and kind 1, and player 5 with start x 9 and kind 0; the checks
  // below tell them apart by these values after the exchange.
  ASSERT_NE(d.AddPlayer(2, 1, 3, 3, 0, 1, "two"), nullptr);
  ASSERT_NE(d.AddPlayer(5, 2, 9, 9, 0, 0, "five"), nullptr);
  d.SetRelation(2, 5, 1);
  d.SetRelation(5, 2, 2);
  d.SetRelation(2, 0, 3);
  doc->AiManager()->CreateNewStrateg("Hunt", 2, 1, nullptr);
  // Cleared so that the IsModified check after the edit shows that the exchange itself set it.
  doc->SetModifiedFlag(false);

  // The player dialog moves player 2 (side 1) to slot 5 and keeps its kind.
  shell.player = [](int& slot, int& side, int& kind, std::string&) {
    EXPECT_EQ(slot, 2);
    slot = 5;
    side = 1;
    kind = 1;
    return true;
  };
  doc->EditPlayer(2, 1, nullptr);

  ASSERT_NE(d.GetPlayer(5), nullptr);
  ASSERT_NE(d.GetPlayer(2), nullptr);
  EXPECT_EQ(d.GetPlayer(5)->Kind(), 1);
  EXPECT_EQ(d.GetPlayer(5)->StartX(), 3);
  EXPECT_EQ(d.GetPlayer(2)->Kind(), 0);
  EXPECT_EQ(d.GetPlayer(2)->StartX(), 9);
  EXPECT_EQ(d.Relation(5, 2), 1);
  EXPECT_EQ(d.Relation(2, 5), 2);
  EXPECT_EQ(d.Relation(5, 0), 3);
  EXPECT_EQ(doc->AiManager()->StrategCount(5), 1);
  EXPECT_EQ(doc->AiManager()->StrategCount(2), 0);
  // Each value packs two numbers, one shifted up by 16 bits: 1u << 16 | 1u is 65537 and 5u << 16 |
  // 2u is 327682.
  EXPECT_EQ(sink.with("TREE_PLAYERCHANGED"),
            std::vector<std::string>{"TREE_PLAYERCHANGED " + std::to_string(1u << 16 | 1u) + " " +
                                     std::to_string(5u << 16 | 2u)});
  EXPECT_TRUE(doc->IsModified());

  // Cancel changes nothing.
  shell.player = nullptr;
  sink.sent.clear();
  doc->SetModifiedFlag(false);
  // With no dialog callback the dialog counts as cancelled, so no message is sent and the flag
  // stays clear.
  doc->EditPlayer(5, 1, nullptr);
  EXPECT_TRUE(sink.sent.empty());
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
}  // namespace mtest
