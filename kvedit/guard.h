// What ends KvEdit when something goes wrong beyond one event: the crash box (a code that reached
// the message loop, or one raised during start-up) and the processor-fault handler.
#pragma once

#include <wx/string.h>

#include "lib/exc/exc.h"

// Runs `f` in a guarded frame of its own, as every event handler runs: a raised code ends it and
// is dropped.
template <class F>
void RunGuarded(F&& f) {
  excGuardWith(
      [&] {
        f();
        return 0;
      },
      [](int) { return 0; });
}

// "An error has occured.\nPlease send the KVEDIT.LOG to " and the support address (the setting
// "Support Address" of the editor's "Settings" section).
wxString CrashBoxText();
// Shows it: no owner, error icon, caption "Error!".
void ShowCrashBox();

// A processor fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) writes the register and stack dump into
// the log from the signal handler, prints one line on stderr and ends the program; no box.
void InstallFaultHandler();
