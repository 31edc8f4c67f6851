/*
 * Defines the end-of-play event type that the player's thread queues to pages.
 */
#include "kvsound/kvsevents.h"

wxDEFINE_EVENT(KVS_EVT_PLAY_END, wxThreadEvent);
