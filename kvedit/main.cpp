// kvedit: the mission editor.
#include <wx/app.h>
#include <wx/log.h>

#include <cstdio>

#include "kvedit/app.h"

int main(int argc, char** argv) {
  const CEditorApp::Options options = CEditorApp::ParseCommandLine(argc, argv);
  if (options.help) {
    std::fputs(CEditorApp::Usage(), stdout);
    return 0;
  }
  if (!options.error.empty()) {
    std::fprintf(stderr, "kvedit: %s\n%s", options.error.c_str(), CEditorApp::Usage());
    return KVEDIT_EXIT_START_FAILED;
  }
  // The toolkit's own complaints (no display, ...) go to stderr: the editor's boxes are its own.
  wxLog::SetActiveTarget(new wxLogStderr);
  wxApp::SetInstance(new CEditorApp);
  const int status = wxEntry(argc, argv);
  return status < 0 ? KVEDIT_EXIT_START_FAILED : status;
}
