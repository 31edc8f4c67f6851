// The compilers' listing files beside their output database, and the message pump they call
// while they work.
//
// Two independent listings: the source listing (.LGS) and a second one (.LGD for the AI
// compiler; the media compiler sets .LGM). Each is off at start; when on, it is created at the
// first lgsOpen/lgdOpen, named after the path given with its extension replaced.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Switch the listing on or off; returns the previous state.
int lgsEnable(int on);
// When enabled and not open yet, creates the listing for `path` (truncating it). Returns the
// stream; null when switched off or when creating it fails; an open listing is returned
// unchanged.
FILE* lgsOpen(const char* path);
// Writes the text and a newline. Returns the stream's result (negative on a write error), or 0
// when the listing is off or not open.
int lgsWrite(const char* text);
// Closes the listing when it is open: 0, or the close result.
int lgsClose();
// After an lgsOpen that could not create the listing: its path and the system's reason
// ("OUT.LGS: Is a directory"), for the compiler's message; "" after any other lgsOpen.
std::string lgsOpenFailure();

int lgdEnable(int on);
FILE* lgdOpen(const char* path);
int lgdWrite(const char* text);
// Whether lgdWrite would write: the listing is on and open (a caller skips making its lines).
bool lgdWriting();
int lgdClose();
std::string lgdOpenFailure();
// The extension of the second listing (".LGD" unless changed; the media compiler uses ".LGM").
void lgdSetExtension(const char* extension);

// The path with the extension of its last component replaced by `extension` (or added when it
// has none). Both `/` and `\` separate components.
std::string lgsPath(std::string_view path, std::string_view extension);

// Processes what is waiting for the program's windows, without waiting: each program sets what
// that means (a terminal program checks its cancel flag, a GUI program handles pending events).
// `dialog` is the progress dialog or null. Returns 0.
using PumpHook = void (*)(void* dialog);
PumpHook PumpSetHook(PumpHook hook);
int PumpMessages(void* dialog);
