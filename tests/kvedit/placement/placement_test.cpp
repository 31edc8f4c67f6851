// The field window (grid lines, cell ids, popups, removing a column) and the placement dialog over
// it: a player moved to another slot, kinds, teams, relations, and what OK and Cancel tell the
// mission and the tree.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kvedit/dlg_placement.h"
#include "kvedit/fieldwnd.h"
#include "kvedit/images.h"
#include "media/dib/dib.h"
#include "lib/exc/exc.h"
#include "tests/editor/support/placementfakes.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::App;
using kvedtest::EditorTest;
using Exchange = kvtest::PlacementExchange;
using TreeSink = kvtest::PlayerChangeSink;

// What reaches the field's parent.
struct Heard {
  std::vector<std::string> events;
  void listen(wxWindow* w) {
    w->Bind(KV_FIELDPOS, [this](wxCommandEvent& e) {
      events.push_back("pos " + std::to_string(e.GetId()) + " " + std::to_string(e.GetInt()));
    });
    w->Bind(KV_FIELDSEL, [this](wxCommandEvent& e) {
      events.push_back("sel " + std::to_string(e.GetId()) + " " + std::to_string(e.GetInt()));
    });
  }
};

void sendMenu(wxWindow* field, int id) {
  wxCommandEvent choice(wxEVT_MENU, id);
  field->GetEventHandler()->ProcessEvent(choice);
}

bool dark(const wxImage& image, int x, int y) {
  return image.GetRed(x, y) < 128 && image.GetGreen(x, y) < 128 && image.GetBlue(x, y) < 128;
}

using FieldTest = EditorTest;

TEST_F(FieldTest, GridLinesCellIdsAndARemovedColumn) {
  ASSERT_TRUE(Start());
  wxDialog host(&Frame(), wxID_ANY, "Field");
  auto* field = new CViewField(&host, 1, wxDefaultPosition, wxSize(300, 140));
  field->AddHeaderItem(0, 30, "One");
  field->AddHeaderItem(1, 50, "Two");
  field->AddColumn(30, FIELD_STATIC, 1, 0);
  field->AddColumn(50, FIELD_BUTTON, 11, 0);
  // Ids run on whatever column the cell belongs to.
  EXPECT_EQ(field->AddCell(0, "a")->GetId(), 10001);
  EXPECT_EQ(field->AddCell(1, "b")->GetId(), 10002);
  EXPECT_EQ(field->AddCell(0, "c")->GetId(), 10003);
  field->AddCell(1, "d");
  const int h = field->RowHeight();
  wxBitmap canvas(100, 2 * h + 4);
  {
    wxMemoryDC dc(canvas);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    field->DrawGrid(dc);
  }
  const wxImage grid = canvas.ConvertToImage();
  for (int x : {29, 79}) EXPECT_TRUE(dark(grid, x, h / 2)) << x;
  for (int x : {28, 30, 78, 80}) EXPECT_FALSE(dark(grid, x, h / 2)) << x;
  for (int y : {h - 1, 2 * h - 1}) EXPECT_TRUE(dark(grid, 10, y)) << y;
  EXPECT_FALSE(dark(grid, 10, 2 * h + 1));  // nothing below the last row
  EXPECT_FALSE(dark(grid, 90, h - 1));      // nor right of the last column
  host.SetSize(320, 180);
  GuiSnapshotDialog(&host, "kvedit_fieldwnd_grid");

  // Removing column 5 of seven: the former column 6 takes its place.
  field->RemoveAll();
  for (int c = 0; c < 7; ++c) {
    field->AddColumn(10 + c, FIELD_STATIC, 0, 0);
    field->AddCell(c, wxString::Format("c%d", c));
  }
  field->RemoveColumn(5);
  ASSERT_EQ(field->Columns(), 6);
  EXPECT_EQ(field->Column(5).width, 16);
  EXPECT_EQ(field->GetCell(5, 0)->GetLabel(), "c6");
  EXPECT_EQ(field->GetCell(4, 0)->GetLabel(), "c4");
}

TEST_F(FieldTest, APopupCellSendsOnlyItsChoiceAndOtherCellsTheirClick) {
  ASSERT_TRUE(Start());
  wxDialog host(&Frame(), wxID_ANY, "Field");
  Heard heard;
  heard.listen(&host);
  auto* field = new CViewField(&host, 1, wxDefaultPosition, wxSize(300, 140));
  int filledFor = 0;
  FieldExtra popup;
  popup.fill = [&](wxMenu& menu, int side) {
    filledFor = side;
    menu.Append(7, "seven");
    menu.Append(8, "eight");
  };
  field->rowSide = [](int row) { return row + 2; };
  std::vector<int> shown;
  field->popupHook = [&](wxMenu& menu) { shown.push_back(menu.GetMenuItemCount()); };
  field->AddColumn(40, FIELD_BITMAP, 11, 0);
  field->AddColumn(80, FIELD_POPUP, 11, 0, &popup);
  for (int r = 0; r < 2; ++r) {
    field->AddCell(0, "");
    field->AddCell(1, "pick");
  }
  GuiClick(field->GetCell(1, 1));
  EXPECT_TRUE(heard.events.empty());
  EXPECT_EQ(shown, std::vector<int>{2});
  EXPECT_EQ(filledFor, 3);
  // The menu is filled anew each time, not appended to.
  GuiClick(field->GetCell(1, 1));
  EXPECT_EQ(shown, (std::vector<int>{2, 2}));
  sendMenu(field, 8);
  GuiClick(field->GetCell(0, 1));
  field->GetCell(0, 0)->Disable();
  GuiClick(field->GetCell(0, 0));  // disabled: no click
  EXPECT_EQ(heard.events, (std::vector<std::string>{"sel 8 65537", "pos 10003 65536"}));

  // A handler that raises ends there; the table takes the next click.
  int raised = 0;
  host.Bind(KV_FIELDPOS, [&](wxCommandEvent&) {
    ++raised;
    ExcThrow(-5, __FILE__, __LINE__);
  });
  GuiClick(field->GetCell(0, 1));
  GuiClick(field->GetCell(0, 1));
  EXPECT_EQ(raised, 2);
}

class PlacementDlgTest : public EditorTest {
 protected:
  void SetUp() override {
    desc.AddPlayer(0, 1, 0, 0, 0, 0, nullptr);
    desc.AddPlayer(2, 2, 0, 0, 0, 1, nullptr);
    desc.AddPlayer(5, 3, 0, 0, 0, 1, nullptr);
    desc.SetRelation(2, 0, 1);
    desc.SetRelation(0, 5, 1);
  }
  static wxString text(CViewField* f, int c, int r) { return f->GetCell(c, r)->GetLabel(); }
  // Opens a popup cell and chooses the command.
  static void choose(CViewField* f, int c, int r, int command, wxMenu** seen = nullptr) {
    f->popupHook = [&](wxMenu& menu) {
      if (seen) *seen = &menu;
    };
    GuiClick(f->GetCell(c, r));
    sendMenu(f, command);
  }
  static void teams(CDescriptor& d, std::initializer_list<int> numbers) {
    d.SetChoiceIndex(1);
    int slot = 0;
    for (int n : numbers) {
      while (d.GetPlayer(slot) == nullptr) ++slot;
      d.GetPlayer(slot++)->SetNumber(n);
    }
  }
  CDescriptor desc;
  Exchange doc;
};

TEST_F(PlacementDlgTest, MovingAPlayerExchangesAndOkReportsBothSlots) {
  ASSERT_TRUE(Start());
  TreeSink tree;
  const auto before = desc.Bytes();
  CPlacementDlg d(&Frame(), &desc, &doc);
  CViewField* f = d.Field();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Columns(), 7);
  ASSERT_EQ(f->Rows(0), 3);
  EXPECT_EQ(text(f, 2, 1), "Slot 2");
  EXPECT_EQ(text(f, 3, 2), "Third side");
  EXPECT_EQ(text(f, 4, 0), "Human player");
  EXPECT_TRUE(f->CellHasPicture(0, 0));
  EXPECT_FALSE(f->CellHasPicture(0, 1));
  // The selected player's own relation cells show both marks and take no clicks; the others
  // show the relations with it.
  for (int c : {5, 6}) {
    EXPECT_TRUE(f->CellHasPicture(c, 0));
    EXPECT_FALSE(f->GetCell(c, 0)->IsEnabled());
    EXPECT_TRUE(f->GetCell(c, 1)->IsEnabled());
  }
  EXPECT_TRUE(f->CellHasPicture(5, 1));   // slot 2 relates to slot 0
  EXPECT_FALSE(f->CellHasPicture(6, 1));
  EXPECT_TRUE(f->CellHasPicture(6, 2));   // slot 0 relates to slot 5
  GuiSnapshotDialog(&d, "kvedit_dialog_26015_relations");

  // The slot popup offers the eight slots; the player of slot 5 goes to slot 2.
  wxMenu* menu = nullptr;
  choose(f, 2, 2, 3, &menu);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->GetMenuItemCount(), 8u);
  EXPECT_EQ(menu->FindItemByPosition(7)->GetItemLabelText(), "Slot 7");
  EXPECT_EQ(text(f, 3, 1), "Third side");
  EXPECT_EQ(text(f, 3, 2), "Second side");
  EXPECT_TRUE(f->CellHasPicture(6, 1));  // the relation went with its player
  EXPECT_TRUE(f->CellHasPicture(5, 2));
  choose(f, 4, 0, CPlacementModel::KIND_COMPUTER_ID);
  EXPECT_EQ(text(f, 4, 0), "Computer player");
  // A relation click: slot 2's player (now the third side) no longer related to by slot 0.
  GuiClick(f->GetCell(6, 1));
  EXPECT_FALSE(f->CellHasPicture(6, 1));
  EXPECT_EQ(desc.Bytes(), before);  // only the copy changed so far
  EXPECT_TRUE(doc.calls.empty());

  GuiClick(d.FindWindow(wxID_OK));
  EXPECT_EQ(d.GetReturnCode(), wxID_OK);
  EXPECT_EQ(desc.GetPlayer(2)->Side(), 3);
  EXPECT_EQ(desc.GetPlayer(5)->Side(), 2);
  EXPECT_EQ(desc.GetPlayer(0)->Kind(), 1);
  EXPECT_EQ(desc.Relation(0, 2), 0);
  EXPECT_EQ(desc.Relation(5, 0), 1);
  EXPECT_EQ(doc.calls, (std::vector<std::string>{"pass", "move 2>5 side 2>2", "ai 2<>5",
                                                 "move 5>2 side 3>3"}));
  EXPECT_EQ(tree.sent, (std::vector<std::string>{std::to_string(2 * 65537) + " " +
                                                     std::to_string(2 + 65536 * 5),
                                                 std::to_string(3 * 65537) + " " +
                                                     std::to_string(5 + 65536 * 2)}));
}

TEST_F(PlacementDlgTest, TeamsSplitAndMergeAndTheModeBoxSwitchesColumns) {
  ASSERT_TRUE(Start());
  teams(desc, {0, 0, 1});
  CPlacementDlg d(&Frame(), &desc, &doc);
  CViewField* f = d.Field();
  ASSERT_EQ(f->Columns(), 6);
  EXPECT_EQ(dynamic_cast<wxChoice*>(d.FindWindow(CPlacementDlg::kModeBox))->GetSelection(), 1);
  EXPECT_EQ(text(f, 5, 0), "Team A");
  EXPECT_EQ(text(f, 5, 2), "Team B");
  GuiClick(f->GetCell(5, 0));  // the selected A player leaves for a team of its own
  EXPECT_EQ(text(f, 5, 0), "Team C");
  GuiClick(f->GetCell(5, 0));  // no one shares it now: nothing changes
  EXPECT_EQ(text(f, 5, 0), "Team C");
  GuiSnapshotDialog(&d, "kvedit_dialog_26015_teams");

  // Relations mode and back: the columns are made again, the selection stays.
  GuiClick(f->GetCell(0, 1));
  auto* mode = dynamic_cast<wxChoice*>(d.FindWindow(CPlacementDlg::kModeBox));
  for (int m : {0, 1}) {
    mode->SetSelection(m);
    wxCommandEvent change(wxEVT_CHOICE, CPlacementDlg::kModeBox);
    mode->GetEventHandler()->ProcessEvent(change);
    EXPECT_EQ(f->Columns(), m == 0 ? 7 : 6);
    EXPECT_EQ(d.Model().Selected(), 1);
    EXPECT_TRUE(f->CellHasPicture(0, 1));
  }
  EXPECT_EQ(text(f, 5, 1), "Team A");
}

TEST_F(PlacementDlgTest, MergingTheOnlyPlayerOfATeamRenumbersTheLaterTeams) {
  ASSERT_TRUE(Start());
  teams(desc, {0, 1, 2});
  CPlacementDlg d(&Frame(), &desc, &doc);
  CViewField* f = d.Field();
  GuiClick(f->GetCell(5, 1));  // B joins the selected player's A; C becomes B
  EXPECT_EQ(text(f, 5, 0), "Team A");
  EXPECT_EQ(text(f, 5, 1), "Team A");
  EXPECT_EQ(text(f, 5, 2), "Team B");
}

// Every slot's start picture shows whole on the screen, whatever its player colour: in each row
// the middle of the picture cell has the colour of the middle of that slot's sprite in the sample
// game (slot 4's is magenta, which no colour of the palette may stand in for as see-through).
TEST_F(EditorTest, EverySlotsStartPictureShowsWhole) {
  ASSERT_TRUE(Start());
  CDescriptor all;
  for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot)
    all.AddPlayer(slot, slot % 3 + 1, 0, 0, 0, 0, nullptr);
  Exchange exchange;
  CPlacementDlg d(&Frame(), &all, &exchange);
  CViewField* f = d.Field();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->Rows(1), DESC_PLAYER_SLOTS);
  d.Show();
  GuiPump(10);
  const wxImage shown = GuiSnapshot(&d, "kvedit_dialog_26015_every_slot");
  ASSERT_TRUE(shown.IsOk());
  const wxPoint origin = d.GetScreenPosition();
  for (int slot = 0; slot < DESC_PLAYER_SLOTS; ++slot) {
    SCOPED_TRACE(slot);
    const int side = slot % 3 + 1;
    char name[32];
    std::snprintf(name, sizeof name, "PLACE_0%d0%02d", side, slot);
    DibPtr sprite = LoadSpriteDib(name, App().DbEditor(), App().DbEditor());
    ASSERT_TRUE(sprite);
    const int w = dibWidth(sprite.get()), h = std::abs(dibHeight(sprite.get()));
    const int index = *dibPixelPtr(sprite.get(), nullptr, w / 2, h / 2);
    ASSERT_NE(index, 255);
    const unsigned char* c = dibColors(sprite.get()) + 4 * index;
    const wxColour want(c[2], c[1], c[0]);
    // The cell's middle, give or take the pixel that centring an even size rounds away.
    const wxRect cell = f->GetCell(1, slot)->GetScreenRect();
    const wxPoint middle = cell.GetPosition() - origin + wxSize(cell.width / 2, cell.height / 2);
    int found = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = middle.x + dx, y = middle.y + dy;
        if (x >= 0 && y >= 0 && x < shown.GetWidth() && y < shown.GetHeight() &&
            wxColour(shown.GetRed(x, y), shown.GetGreen(x, y), shown.GetBlue(x, y)) == want)
          ++found;
      }
    EXPECT_GE(found, 4) << "colour " << want.GetAsString(wxC2S_HTML_SYNTAX);
  }
  d.Hide();
  GuiPump(2);
}

// Through the main frame as the tree asks for it: Cancel leaves the descriptor, the objects and
// the tree as they were.
TEST_F(PlacementDlgTest, CancelChangesNothing) {
  ASSERT_TRUE(Start());
  TreeSink tree;
  const auto before = desc.Bytes();
  int shown = 0;
  GuiModalAnswers answers([&](wxDialog* dialog) {
    auto* d = dynamic_cast<CPlacementDlg*>(dialog);
    if (d == nullptr) return wxID_CANCEL;
    ++shown;
    d->Model().Choose(CPlacementModel::COL_SLOT, 2, 2);
    d->Model().Click(CPlacementModel::COL_RELATED, 1);
    return wxID_CANCEL;
  });
  Frame().PlacementDlg(&desc);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(desc.Bytes(), before);
  EXPECT_TRUE(tree.sent.empty());
}

}  // namespace
