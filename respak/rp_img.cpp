// Image, sound and file records and image ribbons.
//
// Not in this build yet: every statement reports that it is not available.
#include <cstdint>

#include "respak/rp.h"

void rpImgBegin() {}
void rpImgEnd() {}
bool rpRibbPending() { return false; }

int rpStPutdib(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutspr(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutbmt(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutmsk(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutpic(RpArgs& a) { return rpNotAvailable(a); }
int rpStPuttmsk(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutpcx(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutgif(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutjpg(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutbin(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutwav(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitribb(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetribb(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutribb(RpArgs& a) { return rpNotAvailable(a); }
