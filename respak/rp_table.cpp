// Table records: cell maps, anchor lists, point lists, libraries, pages, arrays, string tables,
// sound-slot lists and argument records.
//
// Not in this build yet: every statement reports that it is not available.
#include <cstdint>

#include "respak/rp.h"

void rpTableBegin() {}
void rpTableEnd() {}
int64_t rpAmeCells() { return -1; }

int rpStInitame(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetame(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutame(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitamap(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetamap(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutamap(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitpla(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetpla(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutpla(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitalib(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetalib(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutalib(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitspag(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetspag(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetzone(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutspag(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitdar(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetdar(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutdar(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitsar(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetsar(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutsar(RpArgs& a) { return rpNotAvailable(a); }
int rpStInittsnd(RpArgs& a) { return rpNotAvailable(a); }
int rpStSettsnd(RpArgs& a) { return rpNotAvailable(a); }
int rpStPuttsnd(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutaobj(RpArgs& a) { return rpNotAvailable(a); }
