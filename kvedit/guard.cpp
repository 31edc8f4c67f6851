#include "kvedit/guard.h"

#include <wx/msgdlg.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "editor/shell/appconfig.h"
#include "kvedit/splash.h"
#include "lib/exc/exc.h"
#include "platform/settings.h"

namespace {

// Where to send the log when nothing else is set: the maker's support, a setting of the editor.
constexpr char kSupportSetting[] = "Support Address";
constexpr char kSupportDefault[] = "the maker's support (setting \"Support Address\")";

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_dump[sizeof kFaults / sizeof kFaults[0]];
bool g_installed = false;
// The signal stack the dump runs on lives as long as the program; held here, it stays reachable.
void* volatile g_signalStack = nullptr;

// The line on stderr, then the library's dump, which ends the program. Only what is safe in a
// signal handler.
void onFault(int sig, siginfo_t* info, void* context) {
  static const char kLine[] = "KvEdit: processor fault; the dump is in KvEdit.log\n";
  ssize_t ignored = ::write(2, kLine, sizeof kLine - 1);
  (void)ignored;
  for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; ++i) {
    if (kFaults[i] != sig) continue;
    if (g_dump[i].sa_flags & SA_SIGINFO) {
      g_dump[i].sa_sigaction(sig, info, context);
    }
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  ::_exit(255);
}

}  // namespace

wxString CrashBoxText() {
  const std::string address =
      ReadEditorSetting(kv::settingsStore(), kSupportSetting, kSupportDefault);
  return wxString::FromUTF8("An error has occured.\nPlease send the KVEDIT.LOG to " + address);
}

void ShowCrashBox() {
  CSplashWindow::HideSplash();
  wxMessageBox(CrashBoxText(), "Error!", wxOK | wxICON_ERROR, nullptr);
}

void InstallFaultHandler() {
  if (g_installed) return;
  g_installed = true;
  ExcInstallFilter();
  stack_t stack{};
  if (sigaltstack(nullptr, &stack) == 0 && !(stack.ss_flags & SS_DISABLE)) g_signalStack = stack.ss_sp;
  for (size_t i = 0; i < sizeof kFaults / sizeof kFaults[0]; ++i) {
    struct sigaction ours {};
    sigaction(kFaults[i], nullptr, &g_dump[i]);
    ours.sa_sigaction = onFault;
    ours.sa_flags = (g_dump[i].sa_flags & SA_ONSTACK) | SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    sigaction(kFaults[i], &ours, nullptr);
  }
}
