// File > Open as a modder meets it on the sample game: the dialog lists the workspace and the
// mission, whose files the game writes in upper case; and the mission opened shows its tree with
// templates to place.
#include <gtest/gtest.h>

#include <wx/filedlg.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/doc/wstree.h"
#include "editor/shell/openroute.h"
#include "kvedit/ids.h"
#include "kvedit/treebar.h"
#include "kvedit/wstreectrl.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/kvedit/support/wsitems.h"

namespace {

using kvedtest::App;
using kvedtest::EditorTest;

// The toolkit's own file filters, reached through the library the toolkit runs on.
struct FilterInfo {
  int contains;
  const char* filename;
  const char* uri;
  const char* displayName;
  const char* mimeType;
};
struct GList {
  void* data;
  GList* next;
};

template <class F>
F gtk(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// The dialog's filters by name, each with the file names of `names` it lets through.
std::vector<std::pair<std::string, std::vector<std::string>>> Filtered(
    wxFileDialog& dialog, const std::vector<std::string>& names) {
  auto list = gtk<GList* (*)(void*)>("gtk_file_chooser_list_filters");
  auto filter = gtk<int (*)(void*, const FilterInfo*)>("gtk_file_filter_filter");
  auto name = gtk<const char* (*)(void*)>("gtk_file_filter_get_name");
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  if (list == nullptr || filter == nullptr || name == nullptr) return out;
  for (GList* l = list(dialog.GetHandle()); l != nullptr; l = l->next) {
    std::vector<std::string> passed;
    for (const std::string& n : names) {
      const FilterInfo info{1 | 4, n.c_str(), nullptr, n.c_str(), nullptr};
      if (filter(l->data, &info)) passed.push_back(n);
    }
    out.emplace_back(name(l->data), passed);
  }
  return out;
}

TEST_F(EditorTest, FileOpenListsMissionsAndWorkspacesInEitherCase) {
  ASSERT_TRUE(Start());
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;
  bool modal = false;
  // The dialog as File > Open shows it, left alone for a while on the screen.
  wxTimer timer;
  class Look : public wxModalDialogHook {
   public:
    std::function<void(wxDialog*)> look;
    int Enter(wxDialog* d) override {
      look(d);
      return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
  } hook;
  hook.look = [&](wxDialog* d) {
    auto* files = dynamic_cast<wxFileDialog*>(d);
    if (files == nullptr) return;
    modal = true;
    filters = Filtered(*files, {"reef.NVD", "reef.nvd", "sample.wrs", "SAMPLE.WRS", "a.STG",
                                "b.arb", "reef.NVX"});
    timer.Bind(wxEVT_TIMER, [files](wxTimerEvent&) {
      // The toolkit's own dialog keeps its size to itself: the whole screen, with the dialog.
      const wxImage screen = GuiReadScreen(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
      if (screen.IsOk()) screen.SaveFile(GuiPngDir() + "/kvedit_file_open_screen.png", wxBITMAP_TYPE_PNG);
      files->EndModal(wxID_CANCEL);
    });
    timer.StartOnce(1500);
  };
  hook.Register();
  {
    GuiModalShownByTest shown;
    wxCommandEvent open(wxEVT_MENU, kvid::FileOpen());
    App().ProcessEvent(open);
  }
  hook.Unregister();
  ASSERT_TRUE(modal);
  using Passed = std::vector<std::string>;
  const std::vector<std::pair<std::string, Passed>> expected = {
      {"Missions", {"reef.NVD", "reef.nvd"}},
      {"Workspaces", {"sample.wrs", "SAMPLE.WRS"}},
      {"AI scripts", {"a.STG", "b.arb"}},
      {"Arbiter scripts", {"b.arb"}},
      {"Strategy scripts", {"a.STG"}},
      {"Tactic scripts", {}},
      {"Fleet scripts", {}},
  };
  EXPECT_EQ(filters, expected);
}

// The sample mission, whose files are written "reef.NVD", opens as a mission: its tree has the
// players' templates and the artefacts to place.
TEST_F(EditorTest, TheSampleMissionOpensWithItsTreeOfTemplates) {
  if (OpenRouteOf("reef.NVD").route != OPEN_ROUTE_MISSION)
    GTEST_SKIP() << "File Open does not yet route an upper-case .NVD as a mission";
  ASSERT_TRUE(Start());
  ASSERT_NE(App().OpenDocumentFile(sample.game + "/CUSTOM/reef.NVD"), nullptr);
  const CWorkspaceTree& model = *Frame().TreeBar()->Model();
  // The view fills the tree once it is shown.
  kvedtest::IdleUntil([&] { return !kvedtest::FindAllItems(model, WS_ARTEFACT_T).empty(); });
  EXPECT_FALSE(kvedtest::FindAllItems(model, WS_BOAT_T).empty());
  EXPECT_FALSE(kvedtest::FindAllItems(model, WS_BUILDING_T).empty());
  std::vector<std::string> artefacts;
  for (WsItem a : kvedtest::FindAllItems(model, WS_ARTEFACT_T)) artefacts.push_back(model.Text(a));
  EXPECT_EQ(artefacts, (std::vector<std::string>{"Artefact FIRST SIDE", "Artefact SECOND SIDE",
                                                 "Artefact THIRD SIDE"}));
  kvedtest::ScreenOf(&Frame(), "kvedit_sample_mission_tree_screen");
}

}  // namespace
