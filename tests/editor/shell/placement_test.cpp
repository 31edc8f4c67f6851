// The placement dialog's model: rows of the used slots, a player moved to another slot, teams,
// relations, and what OK tells the mission (Cancel: nothing).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/seams/frame.h"
#include "editor/shell/placement.h"
#include "tests/editor/support/placementfakes.h"

namespace {

using Exchange = kvtest::PlacementExchange;
using TreeSink = kvtest::PlayerChangeSink;

CDescriptor threePlayers() {
  CDescriptor d;
  d.AddPlayer(0, 1, 0, 0, 0, 0, nullptr);
  d.AddPlayer(2, 2, 0, 0, 0, 1, nullptr);
  d.AddPlayer(5, 3, 0, 0, 0, 1, nullptr);
  d.SetRelation(2, 0, 1);
  d.SetRelation(0, 5, 1);
  return d;
}

TEST(Placement, MovingAPlayerExchangesSlotsAndOkReportsBoth) {
  CDescriptor target = threePlayers();
  CPlacementModel m(target);
  ASSERT_EQ(m.Rows(), 3);
  EXPECT_EQ(m.RowSlot(0), 0);
  EXPECT_EQ(m.RowSlot(1), 2);
  EXPECT_EQ(m.RowSlot(2), 5);
  EXPECT_EQ(m.SlotMap(), (std::array<int, 8>{0, -1, 2, -1, -1, 5, -1, -1}));

  m.SelectRow(2);
  m.Choose(CPlacementModel::COL_SLOT, 2, 3);  // the player of slot 5 to slot 2
  EXPECT_EQ(m.SlotMap(), (std::array<int, 8>{0, -1, 5, -1, -1, 2, -1, -1}));
  EXPECT_EQ(m.Selected(), 1);  // the selection followed its player
  EXPECT_EQ(m.Copy().GetPlayer(2)->Side(), 3);
  EXPECT_EQ(m.Copy().GetPlayer(5)->Side(), 2);
  EXPECT_EQ(m.Copy().Relation(5, 0), 1);  // the relations followed both players
  EXPECT_EQ(m.Copy().Relation(0, 2), 1);
  EXPECT_EQ(target.GetPlayer(2)->Side(), 2);  // nothing written before OK

  TreeSink tree;
  Exchange doc;
  m.Ok(target, &doc);
  EXPECT_EQ(target.GetPlayer(2)->Side(), 3);
  EXPECT_EQ(doc.calls, (std::vector<std::string>{"pass", "move 2>5 side 2>2", "ai 2<>5",
                                                 "move 5>2 side 3>3"}));
  EXPECT_EQ(tree.sent, (std::vector<std::string>{std::to_string(2 * 65537) + " " +
                                                     std::to_string(2 + 65536 * 5),
                                                 std::to_string(3 * 65537) + " " +
                                                     std::to_string(5 + 65536 * 2)}));
}

TEST(Placement, AChainOfMovesTakesTheComputerPlayersAlong) {
  CDescriptor target = threePlayers();
  CPlacementModel m(target);
  m.Choose(CPlacementModel::COL_SLOT, 0, 2);  // 0 -> 1 (free)
  m.Choose(CPlacementModel::COL_SLOT, 0, 8);  // it goes on from 1 to 7
  EXPECT_EQ(m.SlotMap(), (std::array<int, 8>{7, -1, 2, -1, -1, 5, -1, -1}));
  Exchange doc;
  m.Ok(target, &doc);
  EXPECT_EQ(doc.calls, (std::vector<std::string>{"pass", "move 0>7 side 1>1", "ai 0<>7"}));
  EXPECT_EQ(target.GetPlayer(0), nullptr);
  EXPECT_EQ(target.GetPlayer(7)->Side(), 1);
}

TEST(Placement, Teams) {
  CDescriptor target = threePlayers();
  target.GetPlayer(0)->SetNumber(0);
  target.GetPlayer(2)->SetNumber(0);
  target.GetPlayer(5)->SetNumber(1);
  CPlacementModel m(target);
  m.SetMode(CPlacementModel::MODE_TEAMS);
  auto letters = [&] {
    return std::string{m.TeamLetter(0), m.TeamLetter(1), m.TeamLetter(2)};
  };
  EXPECT_EQ(letters(), "AAB");
  m.Click(CPlacementModel::COL_RELATES, 0);  // the selected A leaves its shared team
  EXPECT_EQ(letters(), "CAB");
  m.Click(CPlacementModel::COL_RELATES, 0);  // nobody shares now: nothing changes
  EXPECT_EQ(letters(), "CAB");
  m.SelectRow(1);
  m.Click(CPlacementModel::COL_RELATES, 2);  // B's only player joins A: later teams move down
  EXPECT_EQ(letters(), "BAA");
  EXPECT_EQ(m.Copy().ChoiceIndex(), 1);
}

TEST(Placement, RelationsKindsAndCancel) {
  CDescriptor target = threePlayers();
  CPlacementModel m(target);
  EXPECT_EQ(m.Mode(), CPlacementModel::MODE_RELATIONS);
  EXPECT_TRUE(m.RelationMark(CPlacementModel::COL_RELATES, 1));   // 2 relates to 0
  EXPECT_FALSE(m.RelationMark(CPlacementModel::COL_RELATED, 1));  // 0 does not to 2
  EXPECT_TRUE(m.RelationMark(CPlacementModel::COL_RELATED, 2));   // 0 relates to 5
  EXPECT_TRUE(m.RelationMark(CPlacementModel::COL_RELATES, 0));   // its own cells show both
  m.Click(CPlacementModel::COL_RELATED, 1);
  m.Click(CPlacementModel::COL_RELATES, 2);
  m.Click(CPlacementModel::COL_RELATES, 0);  // disabled
  EXPECT_EQ(m.Copy().Relation(0, 2), 1);
  EXPECT_EQ(m.Copy().Relation(5, 0), 1);
  EXPECT_EQ(m.Copy().Relation(0, 0), 0);
  m.Choose(CPlacementModel::COL_KIND, 0, CPlacementModel::KIND_COMPUTER_ID);
  m.Choose(CPlacementModel::COL_KIND, 1, CPlacementModel::KIND_HUMAN_ID);
  EXPECT_EQ(m.Copy().GetPlayer(0)->Kind(), 1);
  EXPECT_EQ(m.Copy().GetPlayer(2)->Kind(), 0);

  // Cancel: the model goes, the descriptor is as it was.
  const auto before = target.Bytes();
  { CPlacementModel dropped(target); dropped.Choose(CPlacementModel::COL_SLOT, 0, 4); }
  EXPECT_EQ(target.Bytes(), before);
}

}  // namespace
