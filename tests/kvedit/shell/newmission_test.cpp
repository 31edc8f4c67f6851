// The new-mission dialog over the game's SYSTEM folder: the texture sets it lists, its size, its
// refusal without a set, the texture-set change of an open mission; and File > New of a mission
// through it.
#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "editor/doc/wstree.h"
#include "kvedit/dlg_newfile.h"
#include "kvedit/ids.h"
#include "kvedit/missiondoc.h"
#include "kvedit/missionshell.h"
#include "kvedit/treebar.h"
#include "kvedit/treeshell.h"
#include "kvedit/viewwnd.h"
#include "media/dib/dib.h"
#include "tests/kvedit/support/editorfixture.h"
#include "tests/kvedit/support/screen.h"
#include "tests/support/testutil.h"

namespace {

using kvedtest::App;
namespace fs = std::filesystem;

// The key GTK shows beside a menu item, as GTK names it ("Ctrl+N"): the one of the accelerator
// its label watches; empty when it shows none. The toolkit's calls are looked up in its loaded
// library.
std::string ShownKey(const wxMenuItem& item) {
  struct GList {
    void* data;
    GList* next;
  };
  struct AccelKey {
    unsigned key;
    int mods;
    unsigned flags : 16;
  };
  // The toolkit's boolean is an int: a callback that returns a C++ bool leaves the upper bytes
  // of the result undefined.
  using Find = int (*)(AccelKey*, void* closure, void* data);
  auto call = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
  const auto closures = reinterpret_cast<GList* (*)(void*)>(call("gtk_widget_list_accel_closures"));
  const auto groupOf = reinterpret_cast<void* (*)(void*)>(call("gtk_accel_group_from_accel_closure"));
  const auto find = reinterpret_cast<AccelKey* (*)(void*, Find, void*)>(call("gtk_accel_group_find"));
  const auto label = reinterpret_cast<char* (*)(unsigned, int)>(call("gtk_accelerator_get_label"));
  const auto freeList = reinterpret_cast<void (*)(GList*)>(call("g_list_free"));
  const auto freeText = reinterpret_cast<void (*)(void*)>(call("g_free"));
  if (!closures || !groupOf || !find || !label || !freeList || !freeText || !item.GetMenuItem())
    return "(no toolkit)";
  GList* list = closures(item.GetMenuItem());
  void* closure = list != nullptr ? list->data : nullptr;
  freeList(list);
  void* group = closure != nullptr ? groupOf(closure) : nullptr;
  const Find same = [](AccelKey*, void* c, void* data) { return c == data ? 1 : 0; };
  const AccelKey* key = group != nullptr ? find(group, same, closure) : nullptr;
  if (key == nullptr || (key->flags & 1) == 0) return std::string();  // 1: shown
  char* text = label(key->key, key->mods);
  const std::string shown = text != nullptr ? text : "";
  freeText(text);
  return shown;
}

// Everything the process writes to its standard error while it lives (until Take).
class CapturedStderr {
 public:
  CapturedStderr() : file_(dir_.file("stderr.txt")) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  }
  ~CapturedStderr() { Take(); }
  std::string Take() {
    if (saved_ < 0) return std::string();
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
    return kvtest::readFile(file_);
  }

 private:
  kvtest::TempDir dir_;
  std::string file_;
  int saved_ = -1;
};

// A database `file` (its name as spelled on disk) in `folder`: with "TEXTURE_DSCR" of set type
// `type` (-1: none) and a 48 x 32 picture "DSCRIPTION_MAP" of palette index `colour` (0: none).
void WriteSet(const std::string& folder, const std::string& file, int type, int colour) {
  const std::string base = fs::path(file).stem().string();
  {
    RdbPtr db = cRdb32::New((folder + "/" + base).c_str(), RDB_CREATE);
    if (type >= 0) {
      const unsigned char dscr[4] = {static_cast<unsigned char>(type), 0, 0, 0};
      db->RecPut(M_AOBJ, "TEXTURE_DSCR", dscr, sizeof dscr, nullptr, 0);
    }
    if (colour != 0) {
      DibPtr dib(dibCreate(48, 32, 8, 256, 1));
      std::fill(dibBits(dib.get()), dibBits(dib.get()) + dibStrideOf(dib.get()) * 32,
                static_cast<unsigned char>(colour));
      db->RecPut(M_BMP, "DSCRIPTION_MAP", dib.get(), static_cast<size_t>(dibSize(dib.get())),
                 nullptr, 1);
    }
    db->RecPut(M_AOBJ, "OTHER", "x", 1, nullptr, 0);
  }
  // The pair as the file's own spelling has it.
  const std::string ext = fs::path(file).extension().string();
  if (ext != ".NVD") {
    std::string index = ext;
    index.back() = index.back() == 'D' ? 'X' : 'x';
    fs::rename(folder + "/" + base + ".NVD", folder + "/" + file);
    fs::rename(folder + "/" + base + ".NVX", folder + "/" + base + index);
  }
}

std::vector<std::string> Entries(wxComboBox* box) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < box->GetCount(); ++i) out.push_back(box->GetString(i).utf8_string());
  return out;
}

// The colour in the middle of the preview.
wxColour Middle(CViewWnd* view) {
  view->Draw();
  const wxImage& pic = view->Picture();
  const int x = pic.GetWidth() / 2, y = pic.GetHeight() / 2;
  return {pic.GetRed(x, y), pic.GetGreen(x, y), pic.GetBlue(x, y)};
}

int ClickOk(wxDialog* d) {
  d->SetReturnCode(0);
  GuiClick(d->FindWindow(wxID_OK));
  return d->GetReturnCode() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

class NewMissionTest : public kvedtest::EditorTest {
 protected:
  void SetUp() override { system = sample.game + "/SYSTEM"; }
  void TearDown() override {
    if (App().DocManager() != nullptr) {
      for (wxDocument* doc : App().DocManager()->GetDocumentsVector()) doc->Modify(false);
      App().DocManager()->CloseDocuments(true);
    }
    kvedtest::EditorTest::TearDown();
  }
  std::string system;
};

TEST_F(NewMissionTest, ListsTheTextureSetsOfTheSystemFolderInAnyLetterCase) {
  WriteSet(system, "deep.nvd", 2, 40);
  WriteSet(system, "Ice.Nvd", 7, 0);        // a set type beyond the four named ones
  WriteSet(system, "plain.NVD", -1, 40);    // no descriptor: not a texture set
  fs::create_directory(system + "/folder.nvd");
  kvtest::writeFile(system + "/broken.nvd", "not a database");
  ASSERT_TRUE(Start());

  const std::vector<TextureSetEntry> sets = FindTextureSets(system);
  std::vector<std::string> files;
  for (const TextureSetEntry& s : sets) files.push_back(s.file);
  EXPECT_EQ(files, (std::vector<std::string>{"Ice.Nvd", "REEF.NVD", "deep.nvd"}));
  EXPECT_EQ(sets[0].type, 7);

  CNewDlg d(&Frame(), nullptr);
  EXPECT_EQ(Entries(d.SetList()), (std::vector<std::string>{"Other terrain", "Sea floor", "Ice"}));
  EXPECT_EQ(d.SetList()->GetSelection(), 0);
  EXPECT_EQ(d.SizeEdit()->GetValue(), "10");
  EXPECT_TRUE(d.SizeEdit()->IsEnabled());
  // The set without a picture keeps what was shown before; the others show their own.
  d.Show();
  GuiPump();
  const wxColour none = Middle(d.Preview());
  d.ShowSet(2);
  const wxColour deep = Middle(d.Preview());
  EXPECT_NE(deep, none);
  EXPECT_EQ(d.SetList()->GetSelection(), 2);
  d.ShowSet(0);
  EXPECT_EQ(Middle(d.Preview()), deep);
  d.ShowSet(1);
  EXPECT_NE(Middle(d.Preview()), deep);
  GuiSnapshot(&d, "kvedit_dialog_26002");
  d.Hide();
}

// What the user sees: the dialog shown modally and left alone paints the set's picture (a
// preview that only draws when a test makes it stays black on the screen).
TEST_F(NewMissionTest, TheShownDialogPaintsTheSetsPicture) {
  ASSERT_TRUE(Start());
  CNewDlg d(&Frame(), nullptr);
  wxImage preview;
  int all = 0;
  kvedtest::ShowModalUntil(d, [&](wxDialog&) {
    preview = kvedtest::ScreenOf(d.Preview(), "kvedit_newmission_preview_screen");
    all = preview.GetWidth() * preview.GetHeight();
    if (kvedtest::LitPixels(preview) <= all / 16) return false;
    kvedtest::ScreenOf(&d, "kvedit_newmission_screen");
    return true;
  });
  ASSERT_TRUE(preview.IsOk());
  EXPECT_GT(kvedtest::LitPixels(preview), all / 16) << "the preview is black";
}

TEST_F(NewMissionTest, TheSizeIsEvenAndFromTenToAHundred) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* typed;
    const char* afterLeaving;
    int width;  // 0: refused
  } cases[] = {{"25", "26", 26}, {"5", "6", 0}, {"100", "100", 100}, {"101", "102", 0},
               {"ten", "ten", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CNewDlg d(&Frame(), nullptr);
    d.SizeEdit()->ChangeValue(c.typed);
    wxFocusEvent leave(wxEVT_KILL_FOCUS, d.SizeEdit()->GetId());
    leave.SetEventObject(d.SizeEdit());
    d.SizeEdit()->GetEventHandler()->ProcessEvent(leave);
    EXPECT_EQ(d.SizeEdit()->GetValue(), c.afterLeaving);
    d.ShowSet(0);
    GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
    EXPECT_EQ(ClickOk(&d), c.width != 0 ? wxID_OK : wxID_CANCEL);
    EXPECT_EQ(boxes.messages.size(), c.width != 0 ? 0u : 1u);
    if (c.width != 0) {
      EXPECT_EQ(d.Params().width, c.width);
      EXPECT_EQ(d.Params().height, c.width);
      EXPECT_EQ(d.Params().textureSet, "REEF");
    }
  }
  // The spin steps two cells at a time.
  CNewDlg d(&Frame(), nullptr);
  auto* spin = dynamic_cast<wxSpinButton*>(d.FindWindow(26402));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->GetValue(), 5);
  wxSpinEvent up(wxEVT_SPIN, 26402);
  up.SetEventObject(spin);
  up.SetPosition(6);
  spin->GetEventHandler()->ProcessEvent(up);
  EXPECT_EQ(d.SizeEdit()->GetValue(), "12");
}

TEST_F(NewMissionTest, WithoutATextureSetItSaysSoAndCloses) {
  sample.RemovePair("SYSTEM/REEF");
  ASSERT_TRUE(Start());
  GuiModalAnswers boxes([](wxDialog*) { return wxID_OK; });
  CNewDlg d(&Frame(), nullptr);
  EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
  EXPECT_EQ(boxes.messages,
            std::vector<std::string>{"No texture set was found in the game's SYSTEM folder."});
}

TEST_F(NewMissionTest, FileNewMakesTheMissionOpensItAndItsSetCanBeChanged) {
  WriteSet(system, "deep.nvd", 2, 40);
  ASSERT_TRUE(Start());
  const std::string folder = sample.game + "/CUSTOM";
  std::vector<std::string> met;
  {
    GuiModalAnswers answers([&](wxDialog* d) {
      met.push_back(d->GetTitle().utf8_string());
      if (auto* files = dynamic_cast<CNewFileDlg*>(d)) {
        files->Kinds()->SetItemState(5, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        GuiPump(1);
        dynamic_cast<wxTextCtrl*>(d->FindWindow(26452))->SetValue("fresh");
        dynamic_cast<wxTextCtrl*>(d->FindWindow(26457))->SetValue(wxString::FromUTF8(folder));
        return ClickOk(d);
      }
      if (auto* mission = dynamic_cast<CNewDlg*>(d)) {
        mission->SizeEdit()->ChangeValue("24");
        mission->ShowSet(0);  // "Sea floor": the sample's REEF
        return ClickOk(d);
      }
      return int(wxID_CANCEL);
    });
    wxCommandEvent fileNew(wxEVT_MENU, kvid::FileNew());
    App().ProcessEvent(fileNew);
  }
  EXPECT_EQ(met, (std::vector<std::string>{"New", "New mission"}));
  ASSERT_TRUE(fs::exists(folder + "/fresh.NVD"));
  CMissionDocument* doc = ActiveMissionDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Model()->PathName(), folder + "/fresh.NVD");
  EXPECT_EQ(doc->Model()->NewParams().textureSet, "REEF");
  EXPECT_EQ(doc->Model()->NewParams().width, 24);

  // The set's change starts on the mission's set with the size fixed.
  std::string chosen;
  bool shown = false;
  {
    GuiModalAnswers answers([&](wxDialog* d) {
      auto* change = dynamic_cast<CNewDlg*>(d);
      if (change == nullptr) return int(wxID_CANCEL);
      shown = true;
      EXPECT_EQ(d->GetTitle(), "Change the texture set");
      EXPECT_EQ(change->SetList()->GetSelection(), 0);
      EXPECT_FALSE(change->SizeEdit()->IsEnabled());
      EXPECT_EQ(change->SizeEdit()->GetValue(), "24");
      change->ShowSet(1);
      GuiSnapshotDialog(d, "kvedit_dialog_26002_change");
      return ClickOk(d);
    });
    EXPECT_TRUE(MissionDocShell().NewTextureSet(chosen));
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(chosen, "deep");
}

TEST_F(NewMissionTest, TheTreesNewMissionGoesIntoTheWorkspace) {
  ASSERT_TRUE(Start());
  bool opened = false;
  App().OpenDocumentFile(sample.game + "/CUSTOM/sample.wrs", &opened);
  ASSERT_TRUE(opened);
  const std::string folder = sample.game + "/CUSTOM";
  std::string name = "branch";
  GuiModalAnswers answers([&](wxDialog* d) {
    if (auto* files = dynamic_cast<CNewFileDlg*>(d)) {
      const long missionRow = files->Kinds()->GetItemCount() - 1;
      files->Kinds()->SetItemState(missionRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      GuiPump(1);
      dynamic_cast<wxTextCtrl*>(d->FindWindow(26452))->SetValue(wxString::FromUTF8(name));
      dynamic_cast<wxTextCtrl*>(d->FindWindow(26457))->SetValue(wxString::FromUTF8(folder));
      return ClickOk(d);
    }
    return dynamic_cast<CNewDlg*>(d) != nullptr ? ClickOk(d) : int(wxID_NO);
  });
  ASSERT_TRUE(Frame().TreeBar()->Shell()->NewFile(0x2F));
  EXPECT_TRUE(fs::exists(folder + "/branch.NVD"));
  EXPECT_NE(Frame().TreeBar()->Model()->FindItemByName(folder + "/branch.NVD"), WS_NONE);
  EXPECT_TRUE(App().Project()->IsModified());
  // Put in the workspace, not opened.
  EXPECT_EQ(ActiveMissionDocument(), nullptr);

  // File > New without the workspace box: opening the mission outside the workspace closes the
  // workspace, after its own question, which names it as the tree does.
  name = "aside";
  answers.messages.clear();
  wxCommandEvent fileNew(wxEVT_MENU, kvid::FileNew());
  App().ProcessEvent(fileNew);
  ASSERT_FALSE(answers.messages.empty());
  EXPECT_EQ(answers.messages.back(), "Save the changes to sample?");
  ASSERT_NE(ActiveMissionDocument(), nullptr);
  EXPECT_EQ(ActiveMissionDocument()->Model()->PathName(), folder + "/aside.NVD");
  EXPECT_FALSE(App().IsWorkspaceOpen());
}

// A mission opened, then File > New of a mission over it, twice: each new one takes the open
// one's place and the File menu shows the key of each of its items as before. Through that and
// what follows (the mission closed and another opened at once, an AI script's window alone in
// the area) the toolkit says nothing on the program's stderr: the document area is laid out as
// soon as it takes or loses a window, before anything paints it.
TEST_F(NewMissionTest, ANewMissionOverAnOpenOneKeepsTheFileMenusKeysAndTheToolkitQuiet) {
  ASSERT_TRUE(Start());
  const std::string folder = sample.game + "/CUSTOM";
  CapturedStderr err;
  ASSERT_NE(App().OpenDocumentFile(folder + "/reef.NVD"), nullptr);
  GuiPump();
  auto keys = [&] {
    const struct {
      int id;
      const char* key;
    } items[] = {{kvid::FileNew(), "Ctrl+N"}, {kvid::FileOpen(), "Ctrl+O"}, {wxID_CLOSE, "Ctrl+W"},
                 {wxID_SAVE, "Ctrl+S"},       {wxID_EXIT, "Ctrl+Q"}};
    wxMenu* file = Frame().GetMenuBar()->GetMenu(0);
    for (const auto& i : items) {
      const wxMenuItem* item = file->FindItem(i.id);
      ASSERT_NE(item, nullptr) << i.key;
      EXPECT_EQ(ShownKey(*item), i.key) << item->GetItemLabelText();
    }
  };
  keys();
  for (const char* name : {"fresh", "again"}) {
    SCOPED_TRACE(name);
    GuiModalAnswers answers([&](wxDialog* d) {
      if (auto* files = dynamic_cast<CNewFileDlg*>(d)) {
        files->Kinds()->SetItemState(5, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        GuiPump(1);
        dynamic_cast<wxTextCtrl*>(d->FindWindow(26452))->SetValue(name);
        dynamic_cast<wxTextCtrl*>(d->FindWindow(26457))->SetValue(wxString::FromUTF8(folder));
      }
      return ClickOk(d);
    });
    wxCommandEvent fileNew(wxEVT_MENU, kvid::FileNew());
    App().ProcessEvent(fileNew);
    GuiPump(10);
    ASSERT_NE(ActiveMissionDocument(), nullptr);
    EXPECT_EQ(ActiveMissionDocument()->Model()->PathName(), folder + "/" + name + ".NVD");
  }
  keys();
  kvedtest::ScreenOf(&Frame(), "kvedit_new_mission_over_an_open_one");

  // The mission closed and another opened at once; then every window closed and an AI script's
  // window alone in the area.
  ASSERT_TRUE(App().DocManager()->CloseDocument(ActiveMissionDocument(), true));
  ASSERT_NE(App().OpenDocumentFile(folder + "/reef.NVD"), nullptr);
  GuiPump(10);
  ASSERT_TRUE(App().DocManager()->CloseDocuments(true));
  GuiPump(10);
  const std::string script = folder + "/mine.arb";
  kvtest::writeFile(script, "// mine\n");
  wxDocument* alone = App().OpenDocumentFile(script);
  ASSERT_NE(alone, nullptr);
  ASSERT_NE(alone->GetFirstView(), nullptr);
  // Its window laid out and drawn on the screen.
  EXPECT_TRUE(kvedtest::IdleUntil(
      [&] { return kvedtest::ShownOnScreen(alone->GetFirstView()->GetFrame()); }));
  kvedtest::ScreenOf(&Frame(), "kvedit_script_alone");
  const std::string written = err.Take();
  EXPECT_EQ(written.find("Gtk-WARNING"), std::string::npos) << written;
  EXPECT_EQ(written.find("-CRITICAL"), std::string::npos) << written;
}

}  // namespace
