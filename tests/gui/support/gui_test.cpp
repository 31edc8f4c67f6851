#include "tests/gui/support/gui_test.h"

#include <wx/dcscreen.h>
#include <wx/msgdlg.h>

#include <filesystem>

wxApp* __attribute__((weak)) GuiTestMakeApp() { return new wxApp(); }

void GuiPump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (wxTheApp) {
      wxTheApp->ProcessPendingEvents();
      while (wxTheApp->Pending()) wxTheApp->Dispatch();
      wxTheApp->ProcessIdle();
    }
    wxYield();
    wxMilliSleep(2);
  }
}

std::string GuiPngDir() {
#ifdef KV_PNG_DIR
  std::string dir = KV_PNG_DIR;
#else
  std::string dir = "png";
#endif
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

wxImage GuiSnapshot(wxWindow* window, const std::string& name) {
  if (!window) return wxImage();
  wxWindow* top = wxGetTopLevelParent(window);
  if (top) top->Raise();
  window->Refresh();
  window->Update();
  GuiPump(10);
  wxRect rect = window->GetScreenRect();
  if (rect.width <= 0 || rect.height <= 0) return wxImage();
  // The virtual X server keeps what was drawn on the screen, so the screen is read back.
  wxScreenDC screen;
  wxBitmap bitmap(rect.width, rect.height, 24);
  {
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  }
  wxImage image = bitmap.ConvertToImage();
  if (image.IsOk()) {
    static bool handlers = (wxInitAllImageHandlers(), true);
    (void)handlers;
    image.SaveFile(GuiPngDir() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
  }
  return image;
}

GuiModalAnswers::GuiModalAnswers(Answer answer) : answer_(std::move(answer)) { Register(); }

GuiModalAnswers::~GuiModalAnswers() { Unregister(); }

int GuiModalAnswers::Enter(wxDialog* dialog) {
  titles.push_back(dialog->GetTitle().utf8_string());
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
    messages.push_back(box->GetMessage().utf8_string());
  } else {
    messages.emplace_back();
  }
  int id = answer_ ? answer_(dialog) : wxID_CANCEL;
  return id == wxID_NONE ? wxID_CANCEL : id;
}

void GuiModalAnswers::Exit(wxDialog*) {}

wxImage GuiSnapshotDialog(wxDialog* dialog, const std::string& name) {
  dialog->Show();
  GuiPump(10);
  wxImage image = GuiSnapshot(dialog, name);
  dialog->Hide();
  GuiPump(2);
  return image;
}

void GuiClick(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}
