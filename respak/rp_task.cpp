// Task and briefing command lists.
//
// Not in this build yet: every statement reports that it is not available.
#include <cstdint>

#include "respak/rp.h"

void rpTaskBegin() {}
void rpTaskEnd() {}

int rpStInittask(RpArgs& a) { return rpNotAvailable(a); }
int rpStPuttask(RpArgs& a) { return rpNotAvailable(a); }
int rpStInitbriefing(RpArgs& a) { return rpNotAvailable(a); }
int rpStPutbriefing(RpArgs& a) { return rpNotAvailable(a); }
int rpStTime(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetLevel(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetColor(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowBut(RpArgs& a) { return rpNotAvailable(a); }
int rpStHideBut(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowSwitch(RpArgs& a) { return rpNotAvailable(a); }
int rpStHideSwitch(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowObjectives(RpArgs& a) { return rpNotAvailable(a); }
int rpStHideObjectives(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowTask(RpArgs& a) { return rpNotAvailable(a); }
int rpStHideTask(RpArgs& a) { return rpNotAvailable(a); }
int rpStScrollTask(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowATask(RpArgs& a) { return rpNotAvailable(a); }
int rpStHideATask(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowTTask(RpArgs& a) { return rpNotAvailable(a); }
int rpStHideTTask(RpArgs& a) { return rpNotAvailable(a); }
int rpStStartWave(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowAni(RpArgs& a) { return rpNotAvailable(a); }
int rpStHideAni(RpArgs& a) { return rpNotAvailable(a); }
int rpStMoveAni(RpArgs& a) { return rpNotAvailable(a); }
int rpStShowAniFrame(RpArgs& a) { return rpNotAvailable(a); }
int rpStSetDefControl(RpArgs& a) { return rpNotAvailable(a); }
int rpStBriefingWave(RpArgs& a) { return rpNotAvailable(a); }
int rpStBriefingText(RpArgs& a) { return rpNotAvailable(a); }
int rpStBriefingAni(RpArgs& a) { return rpNotAvailable(a); }
int rpStBriefingStop(RpArgs& a) { return rpNotAvailable(a); }
