// Font records and colour-table records.
//
// Not in this build yet: every statement reports that it is not available.
#include <cstdint>

#include "respak/rp.h"

void rpFontBegin() {}
void rpFontEnd() {}

int rpStClearch(RpArgs& a) { return rpNotAvailable(a); }
int rpStAddch(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetch(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutfnt(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutplt(RpArgs& a) { return rpNotAvailable(a); }
