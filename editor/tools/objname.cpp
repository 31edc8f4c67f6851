/*
 * Stands in for BriefObjectName by giving an empty name for every code and side.
 */
#include "editor/tools/tools.h"

std::string BriefObjectName(uint32_t, uint8_t) { return std::string(); }
