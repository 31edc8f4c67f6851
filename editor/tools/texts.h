// The texts of the string table that the editor's core shows, with the printf conversions each
// must use; the editor checks them when it loads the table.
#pragma once

#include <span>
#include <string>

#include "platform/strtable.h"

std::span<const kv::RequiredText> EditorRequiredTexts();
// Loads the process's string table and checks the editor's texts in it.
bool EditorLoadTexts(std::string* error);
