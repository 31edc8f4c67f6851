/*
 * Gives GuiTestMakeApp the editor's test application, created fresh on each call.
 */
#include "tests/kvedit/support/editorfixture.h"

wxApp* GuiTestMakeApp() { return new kvedtest::EditorTestApp; }
