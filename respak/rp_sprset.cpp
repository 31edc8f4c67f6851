// Sprite-set records: frame sequences, image tables, direction, value and ribbon frame lists.
//
// Not in this build yet: every statement reports that it is not available.
#include <cstdint>

#include "respak/rp.h"

void rpSprsetBegin() {}
void rpSprsetEnd() {}
bool rpRsprPending() { return false; }
int rpMsprDirections() { return 0; }
int32_t rpRsprDefault() { return -1; }

int rpStPutsspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutimt(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitmspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetmspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutmspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStInituspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetuspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutuspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStInittspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStSettspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStPuttspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitrspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetrspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutrspr(RpArgs& a) { return rpNotAvailable(a); }
