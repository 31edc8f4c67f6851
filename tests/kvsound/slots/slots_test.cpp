// Page 2: the slot tree, assigning by button and by drop, removing, saving on Apply and on leaving
// the page and not on Cancel, and playing from the tree and the list.
#include <gtest/gtest.h>

#include <functional>

#include "kvsound/kvsbutton.h"
#include "kvsound/sltext.h"
#include "tests/kvsound/support/kvstest.h"

namespace {

using kvtest::Items;

// Each case first joins the text onto one line, then applies the case mode. In the first case the
// two newlines become spaces, and SL_CASE_FIRST raises the first letter and lowers all the others.
// The escaped case checks that multibyte UTF-8 letters follow the same rule. Empty input stays
// empty.
TEST(SlotTexts, OneLineFirstLetterUpper) {
  const struct {
    const char* in;
    int mode;
    const char* out;
  } cases[] = {{"crew VOICES\nof the\nfleet", SL_CASE_FIRST, "Crew voices of the fleet"},
               {"Aye, Sir", SL_CASE_UPPER, "AYE, SIR"},
               {"Aye, Sir", SL_CASE_LOWER, "aye, sir"},
               {"\xC3\x89t\xC3\xA9 A", SL_CASE_FIRST, "\xC3\x89t\xC3\xA9 a"},
               {"", SL_CASE_FIRST, ""}};
  // The input is streamed into the failure message so a failing case names its own text.
  for (const auto& c : cases)
    EXPECT_EQ(slCaseConvert(slStrNoNewlines(c.in), c.mode), c.out) << c.in;
}

// Sheet fixture for page 2. Tests call fill before startOnPage2 so that the program reads the
// prepared database when it starts.
class Slots : public kvstest::Sheet {
 protected:
  // The database before the start: these sounds, and these slot lists.
  void fill(const std::vector<std::string>& sounds, const std::map<int, Items>& lists = {}) {
    // RDB_CREATE opens the database file, making it if absent; the handle closes when fill
    // returns, before the program opens the file.
    RdbPtr db = cRdb32::New(database().c_str(), RDB_CREATE);
    for (const std::string& s : sounds) kvstest::putSound(db.get(), s);
    // Without lists no directory record is written at all, so the page starts with every slot
    // empty.
    if (lists.empty()) return;
    // The directory holds SL_SLOTS entries, and slots without a list keep an empty entry; the
    // Apply test reads that back as nullopt. A slot number must stay below SL_SLOTS.
    Items dir(SL_SLOTS);
    for (const auto& [slot, names] : lists) {
      // slListName gives the record name of a slot's list; for slot 1 the Apply test expects
      // "SND_1".
      dir[static_cast<size_t>(slot)] = slListName(static_cast<unsigned>(slot));
      kvtest::putSArr(db.get(), slListName(static_cast<unsigned>(slot)), names);
    }
    kvtest::putSArr(db.get(), SL_DIRECTORY, dir);
  }
  void startOnPage2() {
    start();
    // Page index 1 is the second page, the slots page.
    showPage(1);
  }
  wxTreeCtrl* tree() const { return slots()->Tree(); }
  SlItemData* data(const wxTreeItemId& item) const {
    // Assumes every item's data is an SlItemData or null.
    return static_cast<SlItemData*>(tree()->GetItemData(item));
  }
  // The first item (depth first) whose data match.
  wxTreeItemId find(const std::function<bool(const SlItemData&)>& match) const {
    // A std::function lets the lambda call itself. The walk is pre-order, so a parent is matched
    // before its children, and the root itself is never tested.
    std::function<wxTreeItemId(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) {
      wxTreeItemIdValue cookie;
      for (wxTreeItemId c = tree()->GetFirstChild(item, cookie); c.IsOk();
           c = tree()->GetNextChild(item, cookie)) {
        if (data(c) != nullptr && match(*data(c))) return c;
        if (wxTreeItemId found = walk(c); found.IsOk()) return found;
      }
      return wxTreeItemId();
    };
    return walk(tree()->GetRootItem());
  }
  wxTreeItemId slotItem(int slot) const {
    // Slot items carry position -1; wave items carry their index in the slot's list; group items
    // carry slot -1.
    return find([slot](const SlItemData& d) { return d.slot == slot && d.position == -1; });
  }
  wxTreeItemId groupItem() const {
    return find([](const SlItemData& d) { return d.slot == -1; });
  }
  // The wave items of a slot item: {text, position} in tree order.
  std::vector<std::pair<std::string, int>> waves(const wxTreeItemId& slot) const {
    std::vector<std::pair<std::string, int>> v;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree()->GetFirstChild(slot, cookie); c.IsOk();
         c = tree()->GetNextChild(slot, cookie))
      v.emplace_back(tree()->GetItemText(c).utf8_string(), data(c)->position);
    return v;
  }
  wxTreeItemId waveItem(const wxTreeItemId& slot, const std::string& text) const {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree()->GetFirstChild(slot, cookie); c.IsOk();
         c = tree()->GetNextChild(slot, cookie))
      if (tree()->GetItemText(c).utf8_string() == text) return c;
    return wxTreeItemId();
  }
  void select(const wxTreeItemId& item) {
    // The item is scrolled into view first, and the pump lets the selection events reach the page,
    // which updates its status label.
    tree()->EnsureVisible(item);
    tree()->SelectItem(item);
    GuiPump(2);
  }
  // The middle of an item's text, in the tree's coordinates.
  wxPoint middle(const wxTreeItemId& item) {
    tree()->EnsureVisible(item);
    GuiPump(2);
    wxRect r;
    // With textOnly true the rectangle covers the label only. EXPECT is used because an ASSERT
    // cannot return a value here.
    EXPECT_TRUE(tree()->GetBoundingRect(item, r, true));
    return r.GetPosition() + r.GetSize() / 2;
  }
  // Starts a drag from the sound list (the left button held while the mouse moves), with the
  // drag itself run by `drag`.
  void dragFromList(const char* sound, std::function<void(KvsSlotDrop*)> drag) {
    pick(sound);
    // The page calls runDrag when a drag starts from its list. The hook checks that the page
    // reports a drag and hands it the page's drop target.
    slots()->runDrag = [drag](KvsSlotsPage& page) {
      EXPECT_TRUE(page.Dragging());
      drag(page.DropTarget());
    };
    wxMouseEvent move(wxEVT_MOTION);
    move.m_leftDown = true;
    move.SetEventObject(slots()->Sounds());
    // A motion event with the left button held starts the drag, and runDrag runs inside
    // ProcessEvent. So once it returns, the drag must be over.
    slots()->Sounds()->GetEventHandler()->ProcessEvent(move);
    EXPECT_FALSE(slots()->Dragging());
  }
  void click(int id) { GuiClick(slots()->FindWindow(id)); }
  // Selects a sound of the list by its name (the list keeps the database's order).
  void pick(const char* sound) {
    // FindString is case-sensitive here.
    const int at = slots()->Sounds()->FindString(sound, true);
    ASSERT_NE(at, wxNOT_FOUND) << sound;
    slots()->Sounds()->SetSelection(at);
  }
  // Reads straight from the database, so only what the page has written shows up.
  Items stored(const std::string& name) { return kvtest::getSArr(tool.db.get(), name); }
};

TEST_F(Slots, AssignByButtonAndByDropThenApplyStoresTheLists) {
  fill({"alpha", "beta"});
  startOnPage2();
  // Apply stays disabled until something changes.
  EXPECT_FALSE(sheet->ApplyButton()->IsEnabled());
  EXPECT_EQ(slots()->Sounds()->GetCount(), 2u);
  const wxTreeItemId slot1 = slotItem(1), slot5 = slotItem(5);
  select(slot1);
  EXPECT_EQ(slots()->Status()->GetLabel(), "Aye, sir");
  pick("alpha");
  // Button 30050 assigns the selected sound to the selected slot.
  click(30050);
  EXPECT_EQ(kvtest::items(tool.lists.slots[1].get()), (Items{"alpha"}));
  EXPECT_EQ(waves(slot1), (std::vector<std::pair<std::string, int>>{{"alpha", 0}}));
  EXPECT_EQ(slots()->Status()->GetLabel(), "Aye, sir - alpha");
  EXPECT_TRUE(sheet->ApplyButton()->IsEnabled());

  // A drag of "beta" that passes a group on its way to slot 5 and drops there.
  const wxPoint overGroup = middle(groupItem()), overSlot = middle(slot5);
  dragFromList("beta", [&](KvsSlotDrop* drop) {
    // A group is no target, so entering over it refuses the copy. Moving over slot 5 accepts it
    // and selects that slot.
    EXPECT_EQ(drop->OnEnter(overGroup.x, overGroup.y, wxDragCopy), wxDragNone);
    EXPECT_EQ(drop->OnDragOver(overSlot.x, overSlot.y, wxDragCopy), wxDragCopy);
    EXPECT_EQ(tree()->GetSelection(), slot5);
    EXPECT_TRUE(drop->OnDropText(overSlot.x, overSlot.y, "beta"));
  });
  EXPECT_EQ(kvtest::items(tool.lists.slots[5].get()), (Items{"beta"}));
  EXPECT_EQ(waves(slot5), (std::vector<std::pair<std::string, int>>{{"beta", 0}}));
  // A second assignment of the same sound adds it again, at its sorted place.
  select(slot1);
  pick("beta");
  click(30050);
  pick("alpha");
  click(30050);
  // Slot 1's list is now alpha, beta, alpha, at positions 0, 1 and 2. The tree sorts the waves by
  // text, giving alpha 0, alpha 2, beta 1, while Apply stores the list in position order.
  EXPECT_EQ(waves(slot1), (std::vector<std::pair<std::string, int>>{{"alpha", 0}, {"alpha", 2}, {"beta", 1}}));
  GuiSnapshot(sheet, "kvsound_page2_assigned");
  // Nothing is stored until Apply.
  EXPECT_TRUE(stored("SND_1").empty());
  GuiClick(sheet->ApplyButton());
  EXPECT_FALSE(sheet->ApplyButton()->IsEnabled());
  EXPECT_EQ(stored("SND_1"), (Items{"alpha", "beta", "alpha"}));
  EXPECT_EQ(stored("SND_5"), (Items{"beta"}));
  const Items dir = stored(SL_DIRECTORY);
  ASSERT_EQ(dir.size(), static_cast<size_t>(SL_SLOTS));
  EXPECT_EQ(dir[1], "SND_1");
  EXPECT_EQ(dir[5], "SND_5");
  // Untouched slot 2 keeps an empty directory entry.
  EXPECT_EQ(dir[2], std::nullopt);
}

TEST_F(Slots, ADropElsewhereThanOnASlotChangesNothing) {
  fill({"alpha"}, {{1, {"alpha"}}});
  startOnPage2();
  const wxTreeItemId slot1 = slotItem(1);
  tree()->Expand(slot1);
  const wxTreeItemId wave = waveItem(slot1, "alpha");
  ASSERT_TRUE(wave.IsOk());
  const struct {
    const char* what;
    wxTreeItemId item;
  } places[] = {{"group", groupItem()}, {"wave", wave}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.what);
    const wxPoint at = middle(place.item);
    dragFromList("alpha", [&](KvsSlotDrop* drop) {
      EXPECT_EQ(drop->OnDragOver(at.x, at.y, wxDragCopy), wxDragNone);
      EXPECT_FALSE(drop->OnDropText(at.x, at.y, "alpha"));
    });
  }
  // Nor does text dragged in from elsewhere, even over a slot.
  const wxPoint at = middle(slotItem(2));
  // Called with no drag started from the list, the target refuses even over a slot.
  EXPECT_EQ(slots()->DropTarget()->OnDragOver(at.x, at.y, wxDragCopy), wxDragNone);
  EXPECT_FALSE(slots()->DropTarget()->OnDropText(at.x, at.y, "alpha"));
  EXPECT_EQ(kvtest::items(tool.lists.slots[1].get()), (Items{"alpha"}));
  // A refused drop creates no empty list for slot 2.
  EXPECT_FALSE(tool.lists.slots[2]);
  EXPECT_EQ(waves(slot1).size(), 1u);
  EXPECT_FALSE(sheet->ApplyButton()->IsEnabled());
}

TEST_F(Slots, AssignNeedsASlotAndASound) {
  fill({"alpha"}, {{1, {"alpha"}}});
  startOnPage2();
  const wxTreeItemId slot1 = slotItem(1);
  tree()->Expand(slot1);
  const struct {
    const char* what;
    wxTreeItemId item;
    int sound;
    int message;
  } cases[] = {{"nothing selected", wxTreeItemId(), 0, 30001},
               {"a group", groupItem(), 0, 30001},
               {"a wave", waveItem(slot1, "alpha"), 0, 30001},
               {"no sound", slotItem(2), wxNOT_FOUND, 30003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.item.IsOk()) select(c.item);
    slots()->Sounds()->SetSelection(c.sound);
    // A fresh recorder for each case answers every box with OK, so each case must raise exactly
    // one.
    GuiModalAnswers answers([](wxDialog*) { return wxID_OK; });
    click(30050);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0], kv::stringText(c.message));
    EXPECT_EQ(answers.titles[0], kv::stringText(30002));
  }
  EXPECT_EQ(kvtest::items(tool.lists.slots[1].get()), (Items{"alpha"}));
  EXPECT_FALSE(tool.lists.slots[2]);
}

TEST_F(Slots, RemovingTheFirstOfThreeLeavesTheOtherTwoRemovable) {
  fill({"a", "b", "c"}, {{1, {"c", "a", "b"}}});
  startOnPage2();
  const wxTreeItemId slot1 = slotItem(1);
  tree()->Expand(slot1);
  // The stored order c, a, b gives c position 0, a 1 and b 2, while the tree shows them sorted.
  EXPECT_EQ(waves(slot1), (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}, {"c", 0}}));
  select(waveItem(slot1, "c"));
  EXPECT_EQ(slots()->Status()->GetLabel(), "Aye, sir - c");
  click(30051);
  EXPECT_EQ(kvtest::items(tool.lists.slots[1].get()), (Items{"a", "b"}));
  // After removing c the rest are renumbered from 0.
  EXPECT_EQ(waves(slot1), (std::vector<std::pair<std::string, int>>{{"a", 0}, {"b", 1}}));
  EXPECT_TRUE(sheet->ApplyButton()->IsEnabled());
  // Remove on a slot does nothing.
  select(slot1);
  click(30051);
  EXPECT_EQ(waves(slot1).size(), 2u);
  for (const char* name : {"b", "a"}) {
    select(waveItem(slot1, name));
    click(30051);
  }
  // Removing the last wave drops the slot's list entirely, and Apply then clears slot 1's
  // directory entry.
  EXPECT_FALSE(tool.lists.slots[1]);
  EXPECT_TRUE(waves(slot1).empty());
  GuiClick(sheet->ApplyButton());
  EXPECT_EQ(stored(SL_DIRECTORY)[1], std::nullopt);
}

TEST_F(Slots, CancelKeepsTheStoredListsAndLeavingThePageSavesThem) {
  fill({"alpha"}, {{1, {"alpha"}}});
  // The bytes are read before the program starts, and the handle is closed at the end of the
  // lambda.
  const std::vector<uint8_t> before = [&] {
    RdbPtr db = cRdb32::New(database().c_str(), RDB_WRITE);
    return kvtest::recordBytes(db.get(), M_SAR, SL_DIRECTORY);
  }();
  ASSERT_FALSE(before.empty());
  startOnPage2();
  select(slotItem(7));
  slots()->Sounds()->SetSelection(0);
  click(30050);
  ASSERT_TRUE(tool.lists.slots[7]);
  // Cancel hides the sheet; close then ends the program, so the file can be read back unchanged.
  GuiClick(sheet->FindWindow(wxID_CANCEL));
  EXPECT_FALSE(sheet->IsShown());
  close();
  {
    RdbPtr db = cRdb32::New(database().c_str(), RDB_WRITE);
    EXPECT_EQ(kvtest::recordBytes(db.get(), M_SAR, SL_DIRECTORY), before);
    EXPECT_TRUE(kvtest::recordBytes(db.get(), M_SAR, "SND_7").empty());
  }
  startOnPage2();
  EXPECT_FALSE(tool.lists.slots[7]);
  select(slotItem(7));
  slots()->Sounds()->SetSelection(0);
  click(30050);
  // Leaving page 2 saves the lists at once and disables Apply again.
  showPage(2);
  EXPECT_EQ(stored("SND_7"), (Items{"alpha"}));
  EXPECT_EQ(stored(SL_DIRECTORY)[7], "SND_7");
  EXPECT_FALSE(sheet->ApplyButton()->IsEnabled());
}

class Playing : public Slots {
 protected:
  bool shows(int play, int stop, int pause) const {
    // Compares each button's Row with the expected kNormal or kDisabled value.
    return slots()->PlayButton()->Row() == play && slots()->StopButton()->Row() == stop &&
           slots()->PauseButton()->Row() == pause;
  }
  static constexpr int kNormal = 0, kDisabled = 42;
};

TEST_F(Playing, ARecordPlaysPausesResumesAndEnds) {
  fill({"tone"}, {{1, {"tone"}}});
  {
    RdbPtr db = cRdb32::New(database().c_str(), RDB_WRITE);
    kvstest::putSound(db.get(), "tone", 0.8);
  }
  startOnPage2();
  EXPECT_TRUE(shows(kNormal, kDisabled, kDisabled));
  slots()->Sounds()->SetSelection(0);
  // With the list focused, Play takes the list's selected sound; with the tree focused it takes
  // the selected wave item.
  focus(slots()->Sounds());
  click(30052);
  ASSERT_EQ(slots()->PlayState(), KVS_PLAYING);
  EXPECT_TRUE(shows(kDisabled, kNormal, kNormal));
  int active = 0, paused = 0;
  const int voice = slots()->CurrentVoice();
  // 30063 pauses: Play shows enabled again, and the page's voice reports paused.
  click(30063);
  EXPECT_EQ(slots()->PlayState(), KVS_PAUSED);
  EXPECT_TRUE(shows(kNormal, kDisabled, kDisabled));
  ASSERT_EQ(sndVoiceState(voice, &active, &paused), 0);
  EXPECT_EQ(paused, 1);
  // Play on a paused page resumes the same voice rather than starting another.
  click(30052);
  EXPECT_EQ(slots()->PlayState(), KVS_PLAYING);
  ASSERT_EQ(sndVoiceState(voice, &active, &paused), 0);
  EXPECT_EQ(paused, 0);
  GuiSnapshot(sheet, "kvsound_page2_playing");
  // The player's end notice makes the page idle.
  EXPECT_TRUE(pumpUntil([&] { return slots()->PlayState() == KVS_IDLE; }));
  EXPECT_TRUE(shows(kNormal, kDisabled, kDisabled));

  // From the tree: the selected wave item.
  const wxTreeItemId slot1 = slotItem(1);
  tree()->Expand(slot1);
  select(waveItem(slot1, "tone"));
  focus(tree());
  click(30052);
  ASSERT_EQ(slots()->PlayState(), KVS_PLAYING);
  // 30062 stops the sound, and the voice reports inactive.
  click(30062);
  EXPECT_EQ(slots()->PlayState(), KVS_IDLE);
  ASSERT_EQ(sndVoiceState(slots()->CurrentVoice(), &active, &paused), 0);
  EXPECT_EQ(active, 0);
  // A slot item is not a sound.
  select(slot1);
  // Play with a slot item selected starts nothing.
  click(30052);
  EXPECT_EQ(slots()->PlayState(), KVS_IDLE);
}

class FakePlaying : public kvstest::FakeSheet {
 protected:
  // Runs on the fake sound device with one sound, "short".
  void SetUp() override {
    FakeSheet::SetUp();
    RdbPtr db = cRdb32::New(database().c_str(), RDB_CREATE);
    kvstest::putSound(db.get(), "short", 0.2);
  }
  void playFromList() {
    slots()->Sounds()->SetSelection(0);
    focus(slots()->Sounds());
    GuiClick(slots()->FindWindow(30052));
  }
};

TEST_F(FakePlaying, ASoundOnAnotherVoiceKeepsThePagePlayingUntilThatVoiceEnds) {
  start();
  showPage(1);
  // Voice 0 is busy with a long sound of the test's own.
  const std::vector<uint8_t> longer = kvstest::pcmRecord(16, 1, 3.0);
  // The test's own sound takes voice 0, so the page has to use voice 1.
  ASSERT_EQ(sndPlay(sndSourceCopy(longer.data(), longer.size()), 0, 0, 0, 0, 0, 0), 0);
  playFromList();
  EXPECT_EQ(slots()->PlayState(), KVS_PLAYING);
  EXPECT_EQ(slots()->CurrentVoice(), 1);
  EXPECT_TRUE(slots()->StopButton()->IsEnabled());
  run(100);
  EXPECT_EQ(slots()->PlayState(), KVS_PLAYING);
  run(400);
  // The page ends with its own voice, while the test's longer sound on voice 0 is still active.
  EXPECT_EQ(slots()->PlayState(), KVS_IDLE);
  int active = 0;
  ASSERT_EQ(sndVoiceState(0, &active, nullptr), 0);
  EXPECT_EQ(active, 1);
}

TEST_F(FakePlaying, APauseThatRaisesLeavesThePageIdle) {
  start();
  showPage(1);
  playFromList();
  ASSERT_EQ(slots()->PlayState(), KVS_PLAYING);
  // setLost makes the next pause fail. The page then shows no message box, goes idle and resets
  // its buttons.
  fake.setLost(true);
  GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
  GuiClick(slots()->FindWindow(30063));
  EXPECT_TRUE(boxes.titles.empty());
  EXPECT_EQ(slots()->PlayState(), KVS_IDLE);
  EXPECT_TRUE(slots()->PlayButton()->IsEnabled());
  EXPECT_FALSE(slots()->PauseButton()->IsEnabled());
}

}  // namespace
