// The map view's context menus: each plan of the controller made into its popup (the items,
// their texts from the string table where the plan adds them, and the check marks), before it
// is shown; and the command chosen coming back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvedit/resources.h"
#include "kvedit/viewmenu.h"
#include "tests/editor/support/viewdoc_fake.h"
#include "tests/editor/support/viewhost_fake.h"
#include "tests/kvedit/support/editorfixture.h"

namespace {

using kvedtest::EditorTest;

// The menu as "id label" per item ("-" a separator), a checked item marked "[x]".
std::vector<std::string> Items(const wxMenu& menu) {
  std::vector<std::string> out;
  for (const wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSeparator()) {
      out.push_back("-");
      continue;
    }
    std::string s = std::to_string(item->GetId()) + " " + item->GetItemLabelText().utf8_string();
    if (item->IsCheckable() && item->IsChecked()) s += " [x]";
    out.push_back(s);
  }
  return out;
}

ViewMenuPlan Plan(int menu, std::vector<std::pair<int, bool>> checks = {}) {
  ViewMenuPlan p;
  p.menu = menu;
  p.checks = std::move(checks);
  return p;
}

const std::vector<std::string> kObject = {"27023 Properties...", "-", "27021 Take as tool",
                                          "27022 Move", "27020 Delete"};

TEST_F(EditorTest, EachContextMenuPlanBuildsItsMenu) {
  ASSERT_TRUE(Start());
  ViewMenuPlan gate = Plan(CEditorView::MENU_OBJECT);
  gate.appended = {{0, 0}, {27259, CEditorView::STR_LINK}};
  ViewMenuPlan linked = Plan(CEditorView::MENU_OBJECT);
  linked.appended = {{0, 0}, {27260, CEditorView::STR_UNLINK}};
  ViewMenuPlan start = Plan(CEditorView::MENU_OBJECT);
  start.removed = {27021};
  ViewMenuPlan decoration = Plan(CEditorView::MENU_OBJECT);
  decoration.removeFirst = 2;
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<std::string> views = {"27024 3D view 1", "27025 3D view 2", "27026 3D view 3",
                                          "27027 3D view 4", "-", "27028 2D view"};
  const std::vector<std::string> mapTail = {"-", "27051 Zoom in", "27052 Zoom out", "-",
                                            "27129 Export as a picture..."};
  auto mapMenu = [&](int checked) {
    std::vector<std::string> m = views;
    m[static_cast<size_t>(checked)] += " [x]";
    return with(m, mapTail);
  };
  const struct {
    const char* what;
    ViewMenuPlan plan;
    std::vector<std::string> items;
  } cases[] = {
      {"selected objects", Plan(CEditorView::MENU_SELECTION),
       {"27168 Delete the selection", "-", "27163 Delete the selected boats",
        "27164 Delete the selected buildings", "27165 Delete the selected decoration",
        "27166 Delete the selected resource fields", "27167 Delete the selected boats and buildings",
        "27169 Delete the selected sea life"}},
      {"a boat", Plan(CEditorView::MENU_OBJECT), kObject},
      {"a gate not linked", gate, with(kObject, {"-", "27259 Link to a gate"})},
      {"a linked gate", linked, with(kObject, {"-", "27260 Remove the links"})},
      {"a start point", start, {"27023 Properties...", "-", "27022 Move", "27020 Delete"}},
      {"decoration and sea life", decoration, {"27021 Take as tool", "27022 Move", "27020 Delete"}},
      {"a region", Plan(CEditorView::MENU_REGION),
       {"27116 Extent and name...", "27122 Hide", "27161 Delete", "-", "27221 Hide all regions",
        "27222 Show all regions"}},
      {"the map in 2D", Plan(CEditorView::MENU_MAP, {{5, true}, {0, false}}), mapMenu(5)},
      {"the map in 3D, rotation 3", Plan(CEditorView::MENU_MAP, {{5, false}, {2, true}}), mapMenu(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<wxMenu> menu = MakeViewMenu(c.plan);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Items(*menu), c.items);
    // Every item tells in the status bar what it does: its prompt from the string table.
    for (const wxMenuItem* item : menu->GetMenuItems()) {
      if (!item->IsSeparator()) {
        EXPECT_FALSE(item->GetHelp().empty()) << item->GetId() << " has no prompt";
      }
    }
  }
  // The items the plan adds carry their status prompt.
  std::unique_ptr<wxMenu> menu = MakeViewMenu(gate);
  EXPECT_EQ(menu->FindItem(27259)->GetHelp(), kvres::Prompt(27259));
  EXPECT_FALSE(menu->FindItem(27259)->GetHelp().empty());
  // No menu: a link line, or whatever ended a placement.
  EXPECT_EQ(MakeViewMenu(ViewMenuPlan{}), nullptr);
  EXPECT_EQ(MakeViewMenu(Plan(12345)), nullptr);
}

TEST_F(EditorTest, TheChosenCommandComesBack) {
  ASSERT_TRUE(Start());
  ViewMenuPlan plan = Plan(CEditorView::MENU_REGION);
  plan.at = {40, 30};
  std::vector<std::string> seen;
  SetViewMenuHook([&](wxMenu& menu, const ViewMenuPlan& shown) {
    seen = Items(menu);
    EXPECT_EQ(shown.at.x, 40);
    return 27116;
  });
  EXPECT_EQ(ShowViewMenu(&Frame(), plan), 27116);
  EXPECT_EQ(seen.size(), 6u);
  SetViewMenuHook([](wxMenu&, const ViewMenuPlan&) { return static_cast<int>(wxID_NONE); });
  EXPECT_EQ(ShowViewMenu(&Frame(), plan), 0);
  seen.clear();
  EXPECT_EQ(ShowViewMenu(&Frame(), ViewMenuPlan{}), 0);  // nothing shown
  SetViewMenuHook(nullptr);
}

// With the view, its commands' items are enabled as its Update says, and the command chosen is
// the view's to execute.
TEST_F(EditorTest, TheViewsStatesShowAndItsCommandRuns) {
  ASSERT_TRUE(Start());
  edtest::FakeViewDoc doc;
  edtest::FakeViewHost host;
  CEditorView view(&doc, &host);
  const ViewMenuPlan plan = Plan(CEditorView::MENU_MAP, {{5, true}, {0, false}});
  std::unique_ptr<wxMenu> menu = MakeViewMenu(plan, &view);
  EXPECT_FALSE(menu->FindItem(27051)->IsEnabled());  // zoom 0: no larger picture
  EXPECT_TRUE(menu->FindItem(27052)->IsEnabled());
  EXPECT_TRUE(menu->FindItem(27028)->IsChecked());
  SetViewMenuHook([](wxMenu&, const ViewMenuPlan&) { return 27052; });
  EXPECT_TRUE(TrackViewMenu(&Frame(), view, plan));
  EXPECT_EQ(view.Zoom(), 1);
  SetViewMenuHook([](wxMenu&, const ViewMenuPlan&) { return static_cast<int>(wxID_NONE); });
  EXPECT_FALSE(TrackViewMenu(&Frame(), view, plan));
  EXPECT_EQ(view.Zoom(), 1);
  SetViewMenuHook(nullptr);
}

}  // namespace
