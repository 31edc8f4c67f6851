// The editor's help: the book KvEditor.htb beside the program (our own pages, zipped at build),
// shown by the toolkit's help viewer.
#pragma once

#include <string>

class wxHtmlHelpController;

std::string HelpBookPath();
// Opens the book at its contents, in a normal or a maximised window. False (logged) when the
// book cannot be read.
bool ShowHelp(bool maximised);
// The viewer, or null while it was never opened.
wxHtmlHelpController* HelpController();
// Closes the viewer and forgets the book (at the end of the program).
void CloseHelp();
