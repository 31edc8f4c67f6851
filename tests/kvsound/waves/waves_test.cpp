// Page 3: the WAV files of a chosen folder, import of selected files and of all, deleting with the
// question for used sounds, renaming, and playing files and sounds.
#include <gtest/gtest.h>

#include <wx/dirdlg.h>

#include <filesystem>

#include "kvsound/kvsbutton.h"
#include "tests/kvsound/support/kvstest.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Items;

// Every test builds its database with fill before start opens it through the tool, then works the
// third page by control ids and reads the results back from the tool's lists and database.
class Waves : public kvstest::Sheet {
 protected:
  // Stores each named sound as a short 16-bit mono record, then each given slot's list under that
  // slot's list name; the directory, one entry per slot, is written only when some list is given,
  // so a database filled without lists has no directory at all.
  void fill(const std::vector<std::string>& sounds, const std::map<int, Items>& lists = {}) {
    RdbPtr db = cRdb32::New(database().c_str(), RDB_CREATE);
    for (const std::string& s : sounds) kvstest::putSound(db.get(), s);
    Items dir(SL_SLOTS);
    for (const auto& [slot, names] : lists) {
      // Only the slots named in lists get a directory entry; the other entries of the
      // SL_SLOTS-long array keep their default value.
      dir[static_cast<size_t>(slot)] = slListName(static_cast<unsigned>(slot));
      kvtest::putSArr(db.get(), slListName(static_cast<unsigned>(slot)), names);
    }
    if (!lists.empty()) kvtest::putSArr(db.get(), SL_DIRECTORY, dir);
  }
  void startOnPage3() {
    start();
    // Pages count from 0, so 2 is the third page.
    showPage(2);
  }
  void click(int id) { GuiClick(waves()->FindWindow(id)); }
  // Selects exactly these entries of a list, by their texts.
  static void choose(wxListBox* list, const std::vector<std::string>& texts) {
    // wxNOT_FOUND clears the whole selection; on a multiple-selection list SetSelection then adds
    // each match without dropping the others, so exactly the given texts end up selected.
    list->SetSelection(wxNOT_FOUND);
    for (const std::string& t : texts) {
      // The true makes the lookup match the text's exact case.
      const int at = list->FindString(kvsWx(t), true);
      ASSERT_NE(at, wxNOT_FOUND) << t;
      list->SetSelection(at);
    }
  }
  static std::vector<std::string> texts(wxListBox* list) {
    std::vector<std::string> v;
    for (unsigned i = 0; i < list->GetCount(); ++i) v.push_back(list->GetString(i).utf8_string());
    return v;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> v;
    // Entries of the name list with no value show as "(null)", so a gap stays visible in a
    // comparison.
    for (const auto& n : kvtest::items(tool.lists.names.get())) v.push_back(n.value_or("(null)"));
    return v;
  }
  std::vector<std::string> records() const { return kvtest::names(tool.db.get(), M_WAV); }
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(Waves, ImportsSelectedFilesAndAllFilesOfAChosenFolder) {
  fill({"alpha"});
  const std::string src = tmp.file("wavs");
  // A folder whose name ends in .wav, a file that is not .wav and a broken WAV test what the file
  // list leaves out and what an import reports.
  fs::create_directories(src + "/folder.wav");
  kvtest::writeBytes(src + "/tone8m.wav", kvstest::pcmWav(8, 1, 0.1));
  kvtest::writeBytes(src + "/tone8s.wav", kvstest::pcmWav(8, 2, 0.1));
  kvtest::writeBytes(src + "/tone16m.wav", kvstest::pcmWav(16, 1, 0.1));
  kvtest::writeBytes(src + "/Tone16S.WAV", kvstest::pcmWav(16, 2, 0.1));
  kvtest::writeBytes(src + "/.hidden.wav", kvstest::pcmWav(16, 1, 0.1));
  // ALPHA.wav differs from the stored sound alpha only in case, so the later import of all skips
  // it.
  kvtest::writeBytes(src + "/ALPHA.wav", kvstest::pcmWav(16, 1, 0.1));
  ASSERT_TRUE(kvstest::soxAdpcm(src + "/adpcm.wav", 1, 0.2));
  ASSERT_TRUE(kvstest::soxAdpcm(src + "/adpcm2.wav", 2, 0.2));
  kvtest::writeFile(src + "/broken.wav", "RIFF, but not a sound");
  kvtest::writeFile(src + "/notes.txt", "not listed");
  startOnPage3();
  // Before any choice the page shows the tool's own folder, with a trailing slash.
  EXPECT_EQ(waves()->Folder()->GetLabel().utf8_string(), bin + "/");

  std::string title;
  // Any dialog other than the folder chooser is cancelled; the chooser records its message and
  // returns the test's folder.
  GuiModalAnswers chooser([&](wxDialog* d) -> int {
    auto* dir = dynamic_cast<wxDirDialog*>(d);
    if (dir == nullptr) return wxID_CANCEL;
    title = dir->GetMessage().utf8_string();
    dir->wxDirDialogBase::SetPath(kvsWx(src));
    return wxID_OK;
  });
  click(30044);
  EXPECT_EQ(title, kv::stringText(30017));
  EXPECT_EQ(waves()->Folder()->GetLabel().utf8_string(), src + "/");
  EXPECT_EQ(tool.wavFolder, src + "/");
  // The listing is sorted without regard to case and includes the dot file and the upper-case
  // .WAV, but not the folder or notes.txt.
  EXPECT_EQ(texts(waves()->Files()),
            (std::vector<std::string>{".hidden.wav", "adpcm.wav", "adpcm2.wav", "ALPHA.wav",
                                      "broken.wav", "tone16m.wav", "Tone16S.WAV", "tone8m.wav",
                                      "tone8s.wav"}));

  choose(waves()->Files(), {"Tone16S.WAV", "tone8m.wav"});
  click(30045);
  // Imported sounds are appended after the existing one, in the file list's order, each named by
  // its file name without the extension.
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Tone16S", "tone8m"}));
  EXPECT_EQ(texts(waves()->Sounds()), names());

  // All: the name that differs only in case is skipped, the broken file says why and adds
  // nothing, the ones imported already are skipped.
  GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
  click(30040);
  EXPECT_EQ(boxes.messages, (std::vector<std::string>{"broken.wav:\nInvalid data"}));
  // The import of all appends the rest in list order, passing over ALPHA (taken by alpha) and the
  // two imported already; the broken file produces only the message above.
  EXPECT_EQ(names(), (std::vector<std::string>{"alpha", "Tone16S", "tone8m", ".hidden", "adpcm",
                                               "adpcm2", "tone16m", "tone8s"}));
  EXPECT_EQ(texts(waves()->Sounds()), names());
  EXPECT_EQ(sorted(records()), sorted(names()));
  for (const std::string& n : names()) EXPECT_EQ(rdbWavParam(tool.db.get(), n.c_str(), 0), 1) << n;
  // The stored form: MS ADPCM keeps its format tag.
  EXPECT_EQ(kvtest::recordBytes(tool.db.get(), M_WAV, "adpcm2")[0], 2);
  EXPECT_EQ(kvtest::recordBytes(tool.db.get(), M_WAV, "tone8s")[0], 1);
  // They hold at once: the pair as a crash now would leave it (with its journal) keeps them.
  const std::string crash = tmp.file("crash");
  fs::create_directories(crash);
  // The tool still has the database open; copying whichever of the three files exist gives the
  // state an abrupt end would leave, and reopening that copy must show every imported record.
  for (const char* ext : {".NVD", ".NVX", ".NVJ"})
    if (fs::exists(database() + ext)) fs::copy_file(database() + ext, crash + "/SOUNDS" + ext);
  {
    RdbPtr after = cRdb32::New((crash + "/SOUNDS").c_str(), RDB_WRITE);
    ASSERT_TRUE(after);
    EXPECT_EQ(sorted(kvtest::names(after.get(), M_WAV)), sorted(names()));
  }
  GuiSnapshot(sheet, "kvsound_page3_imported");
  // Page 2 offers them.
  showPage(1);
  // The slots page lists as many sounds as the name list holds.
  EXPECT_EQ(slots()->Sounds()->GetCount(), names().size());
}

TEST_F(Waves, DeletesSelectedSoundsAndAsksForUsedOnes) {
  // Slot 1 uses c and slot 2 uses e and c, so a, b and d are unused.
  fill({"a", "b", "c", "d", "e"}, {{1, {"c"}}, {2, {"e", "c"}}});
  startOnPage3();
  ASSERT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  GuiModalAnswers never([](wxDialog*) { return wxID_CANCEL; });
  choose(waves()->Sounds(), {"a", "d"});
  click(30046);
  // Deleting only unused sounds opens no dialog at all.
  EXPECT_TRUE(never.titles.empty());
  EXPECT_EQ(texts(waves()->Sounds()), (std::vector<std::string>{"b", "c", "e"}));
  EXPECT_EQ(records(), (std::vector<std::string>{"b", "c", "e"}));

  {
    GuiModalAnswers no([](wxDialog*) { return wxID_NO; });
    choose(waves()->Sounds(), {"b", "c"});
    click(30046);
    // Only c is used, so one question is asked; answering No keeps c while b, being unused, is
    // deleted all the same.
    EXPECT_EQ(no.messages, (std::vector<std::string>{kv::stringText(30005)}));
  }
  EXPECT_EQ(texts(waves()->Sounds()), (std::vector<std::string>{"c", "e"}));
  EXPECT_EQ(records(), (std::vector<std::string>{"c", "e"}));
  EXPECT_EQ(kvtest::items(tool.lists.slots[1].get()), (Items{"c"}));

  // Delete all, agreeing for the used ones: the slots lose them and the lists are saved.
  GuiModalAnswers yes([](wxDialog*) { return wxID_YES; });
  click(30039);
  // With c and e left and both used, one question is asked per sound; answering Yes takes them out
  // of every slot, so both slot lists become empty, are dropped from the tool and are cleared in
  // the saved directory.
  EXPECT_EQ(yes.messages.size(), 2u);
  EXPECT_EQ(waves()->Sounds()->GetCount(), 0u);
  EXPECT_TRUE(records().empty());
  EXPECT_FALSE(tool.lists.slots[1]);
  EXPECT_FALSE(tool.lists.slots[2]);
  const Items dir = kvtest::getSArr(tool.db.get(), SL_DIRECTORY);
  ASSERT_EQ(dir.size(), static_cast<size_t>(SL_SLOTS));
  EXPECT_EQ(dir[1], std::nullopt);
  EXPECT_EQ(dir[2], std::nullopt);
}

TEST_F(Waves, RenameShowsOnPage2AndRefusesAnotherSoundsName) {
  fill({"alpha", "beta"}, {{1, {"alpha"}}});
  startOnPage3();
  // Selects one sound, answers the rename dialog with the new name and the given button, and
  // returns the messages collected for the dialogs shown; the rename dialog itself adds an empty
  // message.
  auto rename = [&](const char* from, const wxString& to, int answer,
                    const std::string& snapshot = "") {
    choose(waves()->Sounds(), {from});
    GuiModalAnswers answers([&](wxDialog* d) -> int {
      auto* dialog = dynamic_cast<KvsRenameDialog*>(d);
      // Message boxes that follow the rename dialog are acknowledged with OK.
      if (dialog == nullptr) return wxID_OK;
      EXPECT_EQ(dialog->FindWindow(30054)->GetLabel().utf8_string(), from);
      dialog->NewName()->ChangeValue(to);
      if (!snapshot.empty()) GuiSnapshotDialog(dialog, snapshot);
      return answer;
    });
    click(30041);
    return answers.messages;
  };
  // The rename succeeds, so the only dialog is the rename dialog with its empty message.
  EXPECT_EQ(rename("alpha", "gamma", wxID_OK, "kvsound_rename_dialog"), (std::vector<std::string>{""}));
  EXPECT_EQ(names(), (std::vector<std::string>{"beta", "gamma"}));
  EXPECT_EQ(sorted(records()), (std::vector<std::string>{"beta", "gamma"}));
  // Another sound's name, in any case, is refused and said so.
  EXPECT_EQ(rename("beta", "GAMMA", wxID_OK),
            (std::vector<std::string>{"", "A sound named GAMMA exists already."}));
  // Blanks, or Cancel, change nothing.
  rename("beta", "   ", wxID_OK);
  rename("beta", "delta", wxID_CANCEL);
  EXPECT_EQ(names(), (std::vector<std::string>{"beta", "gamma"}));
  EXPECT_EQ(sorted(records()), (std::vector<std::string>{"beta", "gamma"}));

  showPage(1);
  EXPECT_NE(slots()->Sounds()->FindString("gamma", true), wxNOT_FOUND);
  EXPECT_EQ(slots()->Sounds()->FindString("alpha", true), wxNOT_FOUND);
  // The rename also rewrites slot 1's list, where alpha was used.
  EXPECT_EQ(kvtest::items(tool.lists.slots[1].get()), (Items{"gamma"}));

  // With no sound at all there is nothing to rename.
  showPage(2);
  GuiModalAnswers yes([](wxDialog*) { return wxID_YES; });
  click(30039);
  // After everything is deleted, the rename click finds no sound and shows a message box instead
  // of the dialog.
  click(30041);
  EXPECT_EQ(yes.messages.back(), kv::stringText(30011));
}

class Previews : public Waves {
 protected:
  // The page reports KVS_IDLE when neither a file nor a stored sound is playing.
  bool idle() const { return waves()->PlayState() == KVS_IDLE; }
};

TEST_F(Previews, AFileAndASoundPlayAndEnd) {
  fill({"stored"});
  kvtest::writeBytes(bin + "/tone.wav", kvstest::pcmWav(16, 2, 0.3));
  kvtest::writeFile(bin + "/broken.wav", "no sound here");
  startOnPage3();
  choose(waves()->Files(), {"tone.wav"});
  // Before each play click the test gives the focus to the list whose selection is to be played,
  // as a user's click on that list would.
  focus(waves()->Files());
  click(30052);
  ASSERT_EQ(waves()->PlayState(), KVS_PLAYING);
  EXPECT_NE(waves()->FileSound(), nullptr);
  EXPECT_TRUE(waves()->StopButton()->IsEnabled());
  GuiSnapshot(sheet, "kvsound_page3_playing");
  // The player runs on SDL's dummy output here, so the 0.3 second tone ends on its own; pumpUntil
  // waits up to 15 seconds for the page to return to idle, after which the file's sound is
  // released.
  EXPECT_TRUE(pumpUntil([&] { return idle(); }));
  EXPECT_EQ(waves()->FileSound(), nullptr);

  // A file that is no sound says so and leaves the page as it was; its short box is still wide
  // enough for the caption, which the title bar would otherwise cut.
  {
    GuiModalAnswers boxes([](wxDialog* d) {
      const wxFont bold = d->GetFont().Bold();
      int caption = 0, height = 0;
      d->GetTextExtent(d->GetTitle(), &caption, &height, nullptr, nullptr, &bold);
      // The box must be at least 100 pixels wider than its title measured in the bold variant of
      // its font.
      EXPECT_GE(d->GetSize().x, caption + 100) << d->GetTitle();
      return wxID_OK;
    });
    choose(waves()->Files(), {"broken.wav"});
    click(30052);
    EXPECT_EQ(boxes.messages, (std::vector<std::string>{"broken.wav:\nInvalid data"}));
  }
  EXPECT_TRUE(idle());

  // A stored sound, stopped by the user.
  choose(waves()->Sounds(), {"stored"});
  focus(waves()->Sounds());
  click(30052);
  ASSERT_EQ(waves()->PlayState(), KVS_PLAYING);
  click(30062);
  EXPECT_TRUE(idle());
  int active = 1;
  // active starts at 1, so the check shows that sndVoiceState really wrote 0 for the stopped
  // voice.
  ASSERT_EQ(sndVoiceState(waves()->CurrentVoice(), &active, nullptr), 0);
  EXPECT_EQ(active, 0);

  // Leaving the page while a file plays stops it and ends the player.
  choose(waves()->Files(), {"tone.wav"});
  focus(waves()->Files());
  click(30052);
  ASSERT_EQ(waves()->PlayState(), KVS_PLAYING);
  showPage(0);
  EXPECT_EQ(waves()->FileSound(), nullptr);
  // Once the player has ended, asking about any voice fails with ERR_PARAM.
  EXPECT_EQ(sndVoiceState(0, nullptr, nullptr), ERR_PARAM);
}

}  // namespace
