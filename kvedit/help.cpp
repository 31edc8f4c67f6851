/*
 * Creates a single help controller for the book beside the program on first use and shows its
 * contents page; CloseHelp destroys the viewer window and drops the controller, so the next
 * ShowHelp builds it anew.
 */
#include "kvedit/help.h"

#include <wx/filesys.h>
#include <wx/fs_zip.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>

#include <memory>

#include "lib/exc/exc.h"
#include "platform/strtable.h"

namespace {

std::unique_ptr<wxHtmlHelpController> gHelp;

}  // namespace

std::string HelpBookPath() { return kv::programDir() + "KvEditor.htb"; }

wxHtmlHelpController* HelpController() { return gHelp.get(); }

bool ShowHelp(bool maximised) {
  if (!gHelp) {
    // The zip handler is added only once, however often the controller is rebuilt.
    static bool zipHandler = false;
    if (!zipHandler) {
      wxFileSystem::AddHandler(new wxZipFSHandler);
      zipHandler = true;
    }
    auto help = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
    // On failure the new controller is discarded, so the next call tries to read the book again.
    if (!help->AddBook(wxFileName(wxString::FromUTF8(HelpBookPath())))) {
      ExcReport(EXC_HERE, 0, 0, "the help book %s cannot be read", HelpBookPath().c_str());
      return false;
    }
    gHelp = std::move(help);
  }
  if (!gHelp->DisplayContents()) return false;
  if (wxFrame* frame = gHelp->GetFrame()) {
    // Maximize(false) restores a window left maximised by an earlier call.
    frame->Maximize(maximised);
    frame->Raise();
  }
  return true;
}

void CloseHelp() {
  if (!gHelp) return;
  if (wxFrame* frame = gHelp->GetFrame()) frame->Destroy();
  gHelp.reset();
}
