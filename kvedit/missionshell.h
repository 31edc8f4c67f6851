// The dialogs the mission core asks for, as the editor's windows.
#pragma once

#include "editor/doc/editdoc.h"

IDocShell& MissionDocShell();
