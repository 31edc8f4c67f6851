// The object property dialogs: owner and colour lists by the owner's side, the resource field's
// range by its kind, a container's content and amount, an artefact's picture and name, the
// dialog whose picture table is missing leaving the record alone, the entry the mission document
// calls, and the sprite document's preview.
#include <gtest/gtest.h>

#include <wx/bmpcbox.h>
#include <wx/button.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "editor/doc/media.h"
#include "editor/doc/objclasses.h"
#include "editor/objects/mapobj.h"
#include "editor/records/defobj.h"
#include "kvedit/app.h"
#include "kvedit/dlg_objprop.h"
#include "kvedit/images.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbspr.h"
#include "kvedit/missionshell.h"
#include "kvedit/opreview.h"
#include "kvedit/sprview.h"
#include "tests/editor/support/mapdoc_fake.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/objprop/objprop_fixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/kvedit/support/sheettest.h"

namespace {

using kvedtest::App;
using kvedtest::WorkMission;
using objproptest::ObjPropTest;

class ObjDlgTest : public ObjPropTest {
 protected:
  void SetUp() override {
    AddObjectSprites(withoutArtefactTable);
    ASSERT_TRUE(Start());
    doc.descriptor.AddPlayer(2, 1, 0, 0, 0, 1, "P2");
    doc.descriptor.AddPlayer(4, 1, 0, 0, 0, 1, "P4");
    doc.descriptor.AddPlayer(5, 3, 0, 0, 0, 1, "P5");
  }
  // A map object of the record, made for the fake document (never placed).
  std::unique_ptr<CMapObj> Object(const ObjRecord& r) {
    std::unique_ptr<CMapObj> o = NewMapObject(r.ClassCode());
    EXPECT_EQ(o->Create(&doc, 1, r.Data(), r.Size()), 1);
    return o;
  }
  static wxTextCtrl* Edit(wxDialog& d, int id) { return dynamic_cast<wxTextCtrl*>(d.FindWindow(id)); }
  static void Ok(wxDialog& d) {
    d.SetReturnCode(0);
    GuiClick(d.FindWindow(wxID_OK));
  }

  bool withoutArtefactTable = false;
  edtest::FakeMapDoc doc;
};

TEST_F(ObjDlgTest, TheOwnersSideChoosesTheListsAndOkWritesColourAndName) {
  struct Case {
    int owner;
    int side, owners;
    bool enabled;
  } cases[] = {{255, 0, 0, false}, {4, 1, 2, true}, {5, 3, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT, 1);
    r.Set(OBJ_BOAT_UNIT, 1);
    r.SetPlayer(c.owner);
    r.Set(OBJ_BOAT_COLOUR_PLAYER, 2);
    r.SetText(OBJ_BOAT_NAME, "Old");
    auto boat = Object(r);
    CObjPropDlg d(&Frame(), boat.get());
    EXPECT_EQ(d.Side(), c.side);
    EXPECT_EQ(d.Owners()->GetCount(), static_cast<unsigned>(c.owners));
    EXPECT_EQ(d.Owners()->IsEnabled(), c.enabled);
    ASSERT_EQ(d.Colours()->GetCount(), 8u);
    EXPECT_EQ(d.Colours()->GetSelection(), 2);
    EXPECT_EQ(d.Colours()->GetString(7), "Colour 7");
    EXPECT_EQ(d.Title()->GetLabel(), "Scout");
    ASSERT_NE(d.Preview()->Sprite(12), nullptr);
    EXPECT_EQ(d.Preview()->Sprite(12)->Name(), "sent2");
    EXPECT_EQ(d.Preview()->Offset().y, -10);
    if (c.owner == 255) GuiSnapshotDialog(&d, "kvedit_dialog_26009_boat");

    // A new colour rebuilds the preview; OK writes it, the name and the owner chosen.
    d.Colours()->SetSelection(5);
    wxCommandEvent pick(wxEVT_COMBOBOX, d.Colours()->GetId());
    d.Colours()->GetEventHandler()->ProcessEvent(pick);
    EXPECT_EQ(d.Preview()->Sprite(12)->Name(), "sent5");
    Edit(d, 26455)->SetValue("Nautilus");
    if (c.owners == 2) d.Owners()->SetSelection(0);
    Ok(d);
    EXPECT_EQ(d.GetReturnCode(), wxID_OK);
    EXPECT_EQ(boat->GetParams()->Get(OBJ_BOAT_COLOUR_PLAYER), 5);
    EXPECT_EQ(boat->GetParams()->GetText(OBJ_BOAT_NAME), "Nautilus");
    EXPECT_EQ(boat->GetParams()->Player(), c.owners == 2 ? 2 : c.owner);
    if (c.owners == 2) {
      EXPECT_EQ(d.Owner(), 2);
    }
  }
}

// Scout, owner Player 2 chosen as Player 4, OK: the record is Player 4's and the dialog opens on
// Player 4 again. A colour that was the owner's follows the new owner (list and preview at once);
// a colour of its own stays.
TEST_F(ObjDlgTest, ANewOwnerIsKeptAndTakesTheOwnersColourAlong) {
  const struct {
    int colour;         // before
    int shownColour;    // once Player 4 is chosen
    const char* sprite;
  } cases[] = {{2, 4, "sent4"}, {6, 6, "sent6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT, 1);
    r.Set(OBJ_BOAT_UNIT, 1);
    r.SetPlayer(2);
    r.Set(OBJ_BOAT_COLOUR_PLAYER, c.colour);
    auto boat = Object(r);
    {
      CObjPropDlg d(&Frame(), boat.get());
      ASSERT_EQ(d.Owners()->GetCount(), 2u);
      EXPECT_EQ(d.Owners()->GetSelection(), 0);  // Player 2
      d.Owners()->SetSelection(1);  // Player 4, as the user picks it
      wxCommandEvent pick(wxEVT_COMBOBOX, d.Owners()->GetId());
      d.Owners()->GetEventHandler()->ProcessEvent(pick);
      EXPECT_EQ(d.Colours()->GetSelection(), c.shownColour);
      EXPECT_EQ(d.Preview()->Sprite(12)->Name(), c.sprite);
      if (c.colour == 2) GuiSnapshotDialog(&d, "kvedit_dialog_26009_new_owner");
      Ok(d);
      EXPECT_EQ(d.GetReturnCode(), wxID_OK);
    }
    EXPECT_EQ(boat->GetParams()->Player(), 4);
    EXPECT_EQ(boat->GetParams()->Get(OBJ_BOAT_COLOUR_PLAYER), c.shownColour);
    CObjPropDlg again(&Frame(), boat.get());
    EXPECT_EQ(again.Owner(), 4);
    EXPECT_EQ(again.Owners()->GetSelection(), 1);
  }
}

// What the user sees: the boat's dialog shown modally and left alone paints the boat in its
// preview and keeps it moving (a preview that draws only when a test makes it stays black).
TEST_F(ObjDlgTest, TheShownDialogPaintsTheObjectInItsPreview) {
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_BOAT, 1);
  r.Set(OBJ_BOAT_UNIT, 1);
  r.Set(OBJ_BOAT_COLOUR_PLAYER, 2);
  auto boat = Object(r);
  CObjPropDlg d(&Frame(), boat.get());
  wxImage preview;
  kvedtest::ShowModalUntil(d, [&](wxDialog&) {
    preview = kvedtest::ScreenOf(d.Preview(), "kvedit_objprop_preview_screen");
    if (kvedtest::LitPixels(preview) <= 20) return false;
    kvedtest::ScreenOf(&d, "kvedit_objprop_screen");
    return true;
  });
  ASSERT_TRUE(preview.IsOk());
  EXPECT_GT(kvedtest::LitPixels(preview), 20) << "the preview is black";
}

TEST_F(ObjDlgTest, AResourceFieldTakesAmountsUpToItsKindsMaximum) {
  struct Case {
    int kind, maximum;
  } cases[] = {{222, 150000}, {221, 110000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ObjRecord r = DefObjGetRecord(OBJ_CLASS_RESOURCE, c.kind);
    r.Set(OBJ_RES_KIND, c.kind);
    r.Set(OBJ_RES_AMOUNT, 500);
    auto field = Object(r);
    CFieldPropDlg d(&Frame(), field.get());
    EXPECT_EQ(d.Maximum(), c.maximum);
    EXPECT_EQ(d.Spin()->GetMax(), c.maximum);
    EXPECT_EQ(Edit(d, 26474)->GetValue(), "500");
    if (c.kind == 222) GuiSnapshotDialog(&d, "kvedit_dialog_26075_field");
    // One past the maximum is refused with the range message, the record untouched.
    GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
    Edit(d, 26474)->SetValue(wxString::Format("%d", c.maximum + 1));
    Ok(d);
    EXPECT_NE(d.GetReturnCode(), wxID_OK);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0],
              "Please enter a whole number from 0 to " + std::to_string(c.maximum) + ".");
    EXPECT_EQ(field->GetParams()->Get(OBJ_RES_AMOUNT), 500);
    Edit(d, 26474)->SetValue(wxString::Format("%d", c.maximum));
    Ok(d);
    EXPECT_EQ(d.GetReturnCode(), wxID_OK);
    EXPECT_EQ(field->GetParams()->Get(OBJ_RES_AMOUNT), c.maximum);
  }
}

TEST_F(ObjDlgTest, AContainerWithoutContentSavesNoAmountAndMetalProposesTen) {
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_CONTAINER, 1);
  r.Set(OBJ_CONT_TYPE, 1);
  r.Set(OBJ_CONT_CONTENT, 222);
  r.Set(OBJ_CONT_AMOUNT, 700);
  r.SetPlayer(4);
  auto box = Object(r);
  CArtefactDlg d(&Frame(), box.get());
  ASSERT_TRUE(d.TableLoaded());
  EXPECT_EQ(d.GetTitle(), "Container");
  EXPECT_EQ(d.Picture(), 1);
  EXPECT_EQ(Edit(d, 26416)->GetValue(), "700");
  auto* owners = dynamic_cast<wxBitmapComboBox*>(d.FindWindow(26429));
  ASSERT_EQ(owners->GetCount(), 2u);  // the slots of side 1
  EXPECT_EQ(owners->GetSelection(), 1);
  GuiSnapshotDialog(&d, "kvedit_dialog_27283_container");

  d.Choose(CArtefactDlg::kFirstCommand + 0);  // nothing
  EXPECT_EQ(d.Label(), "Nothing");
  EXPECT_EQ(d.Picture(), 0);
  EXPECT_EQ(Edit(d, 26416)->GetValue(), "0");
  EXPECT_FALSE(Edit(d, 26416)->IsEnabled());
  d.Choose(CArtefactDlg::kFirstCommand + 1);  // metal again
  EXPECT_EQ(Edit(d, 26416)->GetValue(), "10");
  EXPECT_TRUE(Edit(d, 26416)->IsEnabled());
  d.Choose(CArtefactDlg::kFirstCommand + 0);
  owners->SetSelection(0);
  Ok(d);
  EXPECT_EQ(d.GetReturnCode(), wxID_OK);
  EXPECT_EQ(box->GetParams()->Get(OBJ_CONT_CONTENT), 0);
  EXPECT_EQ(box->GetParams()->Get(OBJ_CONT_AMOUNT), 0);
  EXPECT_EQ(box->GetParams()->Player(), 2);

  // With a content the amount must lie in 10..50000.
  CArtefactDlg again(&Frame(), box.get());
  again.Choose(CArtefactDlg::kFirstCommand + 2);
  GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
  Edit(again, 26416)->SetValue("9");
  Ok(again);
  EXPECT_NE(again.GetReturnCode(), wxID_OK);
  EXPECT_EQ(boxes.messages.size(), 1u);
  Edit(again, 26416)->SetValue("50000");
  Ok(again);
  EXPECT_EQ(box->GetParams()->Get(OBJ_CONT_CONTENT), 221);
  EXPECT_EQ(box->GetParams()->Get(OBJ_CONT_AMOUNT), 50000);
}

TEST_F(ObjDlgTest, AnArtefactShowsItsNumbersPictureAndName) {
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_ARTEFACT, 1);
  r.Set(OBJ_ART_TYPE, 1);
  r.Set(OBJ_ART_NUMBER, 20);
  r.SetText(OBJ_ART_TEXT, "Found at the reef");
  auto art = Object(r);
  CArtefactDlg d(&Frame(), art.get());
  ASSERT_TRUE(d.TableLoaded());
  EXPECT_EQ(d.Picture(), 19);
  EXPECT_EQ(d.Label(), "Obsidian anchor");  // string 14120
  EXPECT_EQ(d.Title()->GetLabel(), "");
  EXPECT_EQ(Edit(d, 26416)->GetValue(), "Found at the reef");
  ASSERT_NE(d.Preview()->Sprite(14), nullptr);
  EXPECT_EQ(d.Preview()->Sprite(14)->Name(), "contw");
  GuiSnapshotDialog(&d, "kvedit_dialog_27278_artefact");

  d.Choose(CArtefactDlg::kFirstCommand + 3);
  EXPECT_EQ(d.Picture(), 2);
  EXPECT_EQ(d.Label(), "Brass astrolabe");
  Edit(d, 26455)->SetValue("Astro");
  Ok(d);
  EXPECT_EQ(d.GetReturnCode(), wxID_OK);
  EXPECT_EQ(art->GetParams()->Get(OBJ_ART_NUMBER), 3);
  EXPECT_EQ(art->GetParams()->GetText(OBJ_ART_NAME), "Astro");
  EXPECT_EQ(art->GetParams()->GetText(OBJ_ART_TEXT), "Found at the reef");
}

class MissingTableTest : public ObjDlgTest {
 protected:
  MissingTableTest() { withoutArtefactTable = true; }
};

// Without its picture table the artefact dialog has nothing in its controls: OK is off, and
// even a click on it leaves the record as it was.
TEST_F(MissingTableTest, AnArtefactWhosePictureTableFailsLeavesItsRecordUnchanged) {
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_ARTEFACT, 1);
  r.Set(OBJ_ART_NUMBER, 7);
  r.SetText(OBJ_ART_NAME, "Keep");
  r.SetText(OBJ_ART_TEXT, "Keep this text");
  auto art = Object(r);
  const ObjRecord before = *art->GetParams();
  CArtefactDlg d(&Frame(), art.get());
  EXPECT_FALSE(d.TableLoaded());
  EXPECT_FALSE(d.FindWindow(wxID_OK)->IsEnabled());
  EXPECT_EQ(Edit(d, 26455)->GetValue(), "");
  GuiSnapshotDialog(&d, "kvedit_dialog_27278_no_table");
  Ok(d);
  EXPECT_NE(d.GetReturnCode(), wxID_OK);
  EXPECT_EQ(*art->GetParams(), before);
  // Through the mission document's entry the dialog ends with nothing changed.
  GuiModalAnswers answers([](wxDialog* dialog) {
    GuiClick(dialog->FindWindow(wxID_OK));
    return wxID_CANCEL;
  });
  EXPECT_FALSE(ObjectPropertiesDialog(&Frame(), art.get()));
  EXPECT_EQ(*art->GetParams(), before);
}

TEST_F(ObjDlgTest, TheEntryOpensTheDialogOfTheClass) {
  struct Case {
    int cls;
    const char* title;  // null: no dialog
  } cases[] = {{OBJ_CLASS_BOAT, "Object properties"}, {OBJ_CLASS_MINE, "Object properties"},
               {OBJ_CLASS_BUILDING, "Object properties"}, {OBJ_CLASS_RESOURCE, "Resource field"},
               {OBJ_CLASS_ARTEFACT, "Artefact"}, {OBJ_CLASS_CONTAINER, "Container"},
               {OBJ_CLASS_SHARK, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    ObjRecord r = DefObjGetRecord(c.cls, c.cls == OBJ_CLASS_RESOURCE ? 222 : 1);
    if (c.cls == OBJ_CLASS_MINE) r.Set(OBJ_MINE_CODE, 166);
    auto o = Object(r);
    GuiModalAnswers answers([](wxDialog* dialog) {
      GuiClick(dialog->FindWindow(wxID_OK));
      return dialog->GetReturnCode();
    });
    EXPECT_EQ(ObjectPropertiesDialog(&Frame(), o.get()), c.title != nullptr);
    ASSERT_EQ(answers.titles.size(), c.title ? 1u : 0u);
    if (c.title) {
      EXPECT_EQ(answers.titles[0], c.title);
    }
  }
  // The mission document reaches it through its shell.
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_ARTEFACT, 1);
  auto art = Object(r);
  GuiModalAnswers answers([](wxDialog*) { return wxID_CANCEL; });
  EXPECT_FALSE(MissionDocShell().ObjectProperties(art.get()));
  ASSERT_EQ(answers.titles.size(), 1u);
  EXPECT_EQ(answers.titles[0], "Artefact");
}

TEST_F(ObjPropTest, TheSpritePreviewShowsTheCompiledSprite) {
  ASSERT_TRUE(Start());
  WorkMission mission;
  ASSERT_TRUE(mission.db);
  CMediaManager media;
  media.Load(&mission, nullptr);
  SprMediaEntry* entry = media.Import(M_SPR, nullptr, "TANK");
  ASSERT_NE(entry, nullptr);
  objproptest::putRibbon(mission.db.get(), "TANK", 4, 48, 30, 60);
  CSprDocument* doc = OpenSprDoc(App().DocManager(), &mission, entry, SprEnv());
  ASSERT_NE(doc, nullptr);
  std::string shown;
  int frames = 0;
  GuiModalAnswers answers([&](wxDialog* dialog) {
    if (auto* p = dynamic_cast<CSprPreviewDlg*>(dialog); p && p->Preview()->Sprite(0)) {
      shown = p->Preview()->Sprite(0)->Name();
      frames = p->Preview()->Sprite(0)->FrameCount();
      EXPECT_EQ(p->Preview()->Sprite(0)->Type(), M_QSPR);
      GuiSnapshotDialog(dialog, "kvedit_dialog_26099_sprite");
    }
    return wxID_OK;
  });
  wxCommandEvent preview(wxEVT_MENU, 27146);
  doc->View()->ProcessEvent(preview);
  EXPECT_EQ(shown, "TANK");
  EXPECT_EQ(frames, 4);
  doc->Modify(false);
  App().DocManager()->CloseDocuments(true);
}

// The sample game as the build makes it, with its own pictures.
class SampleObjDlgTest : public ObjPropTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Start()); }
  edtest::FakeMapDoc doc;
};

// The most frequent colour of a picture that is neither see-through nor white (which the menu
// sees through).
wxColour MainColour(const wxBitmap& picture) {
  const wxImage image = picture.ConvertToImage();
  std::map<unsigned long, int> counts;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x) {
      const unsigned long rgb = (unsigned long)image.GetRed(x, y) << 16 |
                                (unsigned long)image.GetGreen(x, y) << 8 | image.GetBlue(x, y);
      if (rgb != 0xFFFFFF && !(image.HasMask() && image.IsTransparent(x, y))) ++counts[rgb];
    }
  if (counts.empty()) return wxColour();
  const unsigned long most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  return wxColour(most >> 16 & 0xFF, most >> 8 & 0xFF, most & 0xFF);
}

int CountColour(const wxImage& image, const wxColour& colour) {
  int n = 0;
  const unsigned char* p = image.GetData();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
    n += p[0] == colour.Red() && p[1] == colour.Green() && p[2] == colour.Blue();
  return n;
}

// The picture button's menu as a modder opens it: clicked for real, left up while the screen is
// read, closed with Escape. Each of the sample game's twenty artefact pictures shows in it.
TEST_F(SampleObjDlgTest, ThePictureMenuShowsEveryArtefactsPicture) {
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_ARTEFACT, 1);
  r.Set(OBJ_ART_TYPE, 1);
  r.Set(OBJ_ART_NUMBER, 1);
  std::unique_ptr<CMapObj> art = NewMapObject(r.ClassCode());
  ASSERT_EQ(art->Create(&doc, 1, r.Data(), r.Size()), 1);
  CArtefactDlg d(&Frame(), art.get());
  ASSERT_TRUE(d.TableLoaded());
  const auto* table = static_cast<const RdbImt*>(
      rdbCacheGet(App().CacheControlG(), M_IMT, "ARTEFACT", -1, 0, 1));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->itemType, M_SPR);
  std::vector<wxColour> colours;
  for (int i = 0; i < 20; ++i) {
    const auto* sprite = static_cast<const RleSprite*>(rdbImtItem(table, i));
    ASSERT_NE(sprite, nullptr);
    colours.push_back(MainColour(SpriteToBitmap(App().PalApp(), sprite)));
    ASSERT_TRUE(colours.back().IsOk());
  }

  d.Show();
  auto* button = dynamic_cast<wxButton*>(d.FindWindow(27279));
  ASSERT_NE(button, nullptr);
  // The dialog and its button on the screen before the screen is read and the button clicked.
  ASSERT_TRUE(kvedtest::IdleUntil([&] {
    return kvedtest::ShownOnScreen(&d) && kvedtest::ShownOnScreen(button);
  }));
  const wxRect screenRect(wxPoint(0, 0), wxGetDisplaySize());
  const wxImage before = GuiReadScreen(screenRect);
  std::vector<int> already;
  for (const wxColour& c : colours) already.push_back(CountColour(before, c));
  auto allShown = [&](const wxImage& screen) {
    for (size_t i = 0; i < colours.size(); ++i)
      if (CountColour(screen, colours[i]) <= already[i]) return false;
    return true;
  };
  bool opened = false;
  d.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
    opened = true;
    e.Skip();
  });
  // The screen is read while the menu is up, until every picture shows (a busy machine may take
  // a while to draw them) or a few seconds went by; then Escape closes the menu. Each look comes
  // a while after the last one ended: a timer always due would keep the toolkit from ever
  // drawing the menu, its drawing waiting behind timers.
  wxImage during;
  bool closed = false;
  const wxLongLong lookUntil = wxGetLocalTimeMillis() + 8000;
  wxTimer look, giveUp;
  look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (closed) return;
    if (opened) during = GuiReadScreen(screenRect);
    if (!(opened && allShown(during)) && wxGetLocalTimeMillis() < lookUntil) {
      look.StartOnce(300);
      return;
    }
    closed = true;
    wxUIActionSimulator user;
    user.Char(WXK_ESCAPE);
  });
  // Should the key not reach the menu, a click beside it closes it.
  giveUp.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxUIActionSimulator user;
    user.MouseMove(screenRect.GetRight() - 5, screenRect.GetBottom() - 5);
    user.MouseClick();
  });
  look.StartOnce(300);
  giveUp.StartOnce(12000);
  // A real click on the button, which pops the menu up under it.
  wxUIActionSimulator user;
  const wxRect b = button->GetScreenRect();
  user.MouseMove(b.x + b.width / 2, b.y + b.height / 2);
  GuiPump(3);
  user.MouseClick();
  const wxLongLong until = wxGetLocalTimeMillis() + 14000;
  while (!closed && wxGetLocalTimeMillis() < until) {
    GuiPump(1);
    wxMilliSleep(10);
  }
  look.Stop();
  giveUp.Stop();
  GuiPump(5);
  ASSERT_TRUE(opened) << "the picture button's menu never opened";
  ASSERT_TRUE(during.IsOk());
  during.SaveFile(GuiPngDir() + "/kvedit_dialog_27278_picture_menu_screen.png", wxBITMAP_TYPE_PNG);
  for (size_t i = 0; i < colours.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_GT(CountColour(during, colours[i]), already[i])
        << colours[i].GetAsString(wxC2S_HTML_SYNTAX);
  }
  d.Hide();
}

}  // namespace
