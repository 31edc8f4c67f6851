// The mission properties sheet: what it shows of the descriptor and what OK and Apply store.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "editor/records/descriptor.h"
#include "kvedit/dlg_mission.h"
#include "tests/editor/support/missionfake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

// Finds control `id` on notebook page `page` of the sheet and casts it to T; a missing window or
// one of another type gives nullptr.
template <class T>
T* control(CMissionSheet& s, int page, int id) {
  return dynamic_cast<T*>(s.Page(page)->FindWindow(id));
}

TEST_F(EditorTest, TheMissionSheetStoresWhatItShows) {
  ASSERT_TRUE(Start());
  kvtest::FakeMission mission("/game/CUSTOM/reef.nvd");
  CDescriptor& desc = mission.desc;
  desc.SetUnitLimit(300);  // not offered
  desc.SetVersion(0x8f000205);
  desc.SetOptionC(1);
  std::string title = "Reef patrol";
  {
    CMissionSheet sheet(&Frame(), &mission, title);
    EXPECT_EQ(sheet.GetTitle(), "Mission properties");
    // 300 is not an offered limit, so the choice shows 100, and OK below stores that 100; entry 3
    // is No limit, which Apply stores as -1.
    EXPECT_EQ(control<wxChoice>(sheet, 0, 26429)->GetStringSelection(), "100");
    EXPECT_EQ(control<wxChoice>(sheet, 0, 26429)->GetString(3), "No limit");
    EXPECT_TRUE(control<wxCheckBox>(sheet, 0, 26475)->GetValue());
    EXPECT_TRUE(control<wxCheckBox>(sheet, 0, 26466)->GetValue());
    EXPECT_EQ(control<wxSlider>(sheet, 1, 26461)->GetValue(), 1);
    EXPECT_EQ(control<wxSlider>(sheet, 1, 26464)->GetValue(), 2);
    EXPECT_FALSE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
    GuiSnapshotDialog(&sheet, "kvedit_sheet_mission_general");
    // OK without a change stores what it showed and marks the mission.
    sheet.Show();
    GuiClick(sheet.FindWindow(wxID_OK));
    EXPECT_EQ(sheet.GetReturnCode(), wxID_OK);
  }
  // The sheet writes its name field into this title string on Apply, as checked at the end.
  EXPECT_EQ(desc.UnitLimit(), 100);
  EXPECT_EQ(desc.Version(), 0x8f000205u);
  EXPECT_EQ(title, "Reef patrol");
  EXPECT_TRUE(mission.modified);

  mission.modified = false;
  CMissionSheet sheet(&Frame(), &mission, title);
  // A change enables Apply; unticking the new-map box stores the sized version.
  control<wxCheckBox>(sheet, 0, 26475)->SetValue(false);
  // SetValue on a check box sends no wxEVT_CHECKBOX, so the event is processed by hand for the
  // sheet to notice the change.
  wxCommandEvent click(wxEVT_CHECKBOX, 26475);
  control<wxCheckBox>(sheet, 0, 26475)->GetEventHandler()->ProcessEvent(click);
  EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
  // These setters send no change events either, yet Apply stores all three, so Apply reads the
  // controls' current values.
  control<wxTextCtrl>(sheet, 0, 26442)->SetValue("Reef patrol 2");
  control<wxChoice>(sheet, 0, 26429)->SetSelection(3);
  control<wxSlider>(sheet, 1, 26463)->SetValue(2);
  sheet.Show();
  GuiClick(sheet.FindWindow(wxID_APPLY));
  EXPECT_FALSE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
  // Only the second-lowest byte differs from the starting version, 0x02 becoming 0x04.
  EXPECT_EQ(desc.Version(), 0x8f000405u);
  EXPECT_EQ(desc.UnitLimit(), -1);
  EXPECT_EQ(desc.Slider(2), 2);
  EXPECT_EQ(title, "Reef patrol 2");
  EXPECT_TRUE(mission.modified);
  // Page(1) sits in the notebook, so its parent selects the slider page for the snapshot.
  static_cast<wxNotebook*>(sheet.Page(1)->GetParent())->SetSelection(1);
  for (int i = 0; i < 30; ++i) GuiPump(1), wxMilliSleep(10);  // the buttons' fade
  GuiSnapshot(&sheet, "kvedit_sheet_mission_sliders");
}

}  // namespace
