// Shared state of the error module's parts (frames, log, processor-exception dump).
#pragma once

#include <cstddef>

namespace exc_internal {

// Remembers the calling thread's stack bounds for the dump (once per thread).
void noteThreadStack();
// Gives the calling thread an alternate signal stack when the dump is installed.
void prepareAltStack();

// The log's descriptor for the dump (-1 without a log) and its pending header.
int logFdForDump();
// Writes the header line with `equals` equals signs when it is still pending; signal-safe.
void writePendingHeader(int fd, int equals);

// Breaks into a debugger when one is attached; otherwise does nothing.
void debugBreak();

// Formatting that is safe inside a signal handler.
size_t fmtHex(char* out, unsigned long long value, int width);
size_t fmtDec(char* out, long long value, int minWidth);
void writeAll(int fd, const char* text, size_t len);

}  // namespace exc_internal
