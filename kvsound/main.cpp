// kvsound: the sound tool of the game's content tools.
#include <wx/wx.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kvsound/kvsound.h"
#include "lib/exc/exc.h"
#include "platform/strtable.h"

namespace {

class KvSoundApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

constexpr const char* kUsage =
    "usage: kvsound [--help]\n"
    "  Opens the sound tool on the sound database SOUNDS beside the program, for the game\n"
    "  named by the installation settings (settings.conf in $KORVESSA_CONFIG,\n"
    "  ~/.config/korvessa/ or /etc/korvessa/): which sounds each slot of the game plays.\n"
    "  --help  this text\n";

// The program's own path: as it was started when that names a folder, else the running file.
std::string ownPath(const char* argv0) {
  if (argv0 != nullptr && std::strchr(argv0, '/') != nullptr) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(argv0, ec);
    if (!ec) return p.string();
  }
  return kv::programPath();
}

}  // namespace

int main(int argc, char** argv) {
  // Asked for help, the program says how to start it and opens no window.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  ExcInstallFilter();
  wxApp::SetInstance(new KvSoundApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "kvsound: the window system cannot be reached\n");
    return 0;
  }
  if (wxTheApp->CallOnInit()) {
    KvSoundRun(ownPath(argc > 0 ? argv[0] : nullptr));
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return 0;
}
