// What a compiler's message names when the output database could not be opened.
#pragma once

#include <string>

// Why an open of the pair named by `path` (any of its names) failed with `code`, as the name in
// the message that reports it. Checked in this order: for a writer, a folder that cannot be
// written ("<folder>: <the system's words>"); a refusal of the pair for an unfinished replacement
// (its whole text, see DbLastRefusal), else such a replacement beside the pair (its intent file);
// something at the journal's name that is not a journal ("<path>.NVJ: <why>"); for a code
// without a text of its own (-253), the file of the pair the system refused with its words
// (`err`, the errno seen after the failure, where nothing else tells). Otherwise `path` itself.
std::string dbOpenFailureText(const char* path, bool writing, int code, int err);

