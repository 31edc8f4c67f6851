// The sound tool's own events, one table of them.
#pragma once

#include <wx/event.h>

// The player's end-of-play notice (its message 953), queued from the player's thread to the page
// that asked for it. GetInt() carries the notice's lParam (the voice in the low 16 bits), GetExtraLong()
// its wParam (1 ended, 8 failed).
wxDECLARE_EVENT(KVS_EVT_PLAY_END, wxThreadEvent);
