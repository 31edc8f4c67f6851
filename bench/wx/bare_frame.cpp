// The peer of KvEdit's start-up benchmark: a window program that starts the toolkit, shows an
// empty frame and closes it as soon as it is shown, as `kvedit --quit-after-start` does.
#include <wx/app.h>
#include <wx/frame.h>

class BareApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(1024, 768));
    frame->Maximize();
    frame->Show();
    frame->Update();
    CallAfter([frame] { frame->Close(true); });
    return true;
  }
};

wxIMPLEMENT_APP(BareApp);
