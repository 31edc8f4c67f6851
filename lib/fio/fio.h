// Text files read line by line.
//
// A line ends at "\n" or "\r\n" (the "\r" is dropped), a Ctrl-Z (26) ends the file, and a UTF-8
// byte-order mark at the start of the file is skipped. Lines have no length limit and keep every
// other byte, NULs included.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Reads the next line of `stream` into `line` (without its end) and returns its length, or -1 at
// the end of the file. Raises -12 when the stream reports a read error.
long fReadLine(FILE* stream, std::string& line);

// The same rules over text in memory: reads the line at `position` and moves it past the line.
long textReadLine(std::string_view text, size_t& position, std::string& line);

// Closes the stream (null is allowed) and returns 0; raises -9 when closing fails.
int fClose(FILE* stream);
