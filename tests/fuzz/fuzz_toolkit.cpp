// Starting the toolkit for the targets that need one; see fuzz_support.h.
#include <cstdlib>

#include "fuzz_support.h"
#include "orvui.h"

void FuzzStartToolkit()
{
    static bool started = false;
    if (started) return;
    started = true;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (!std::getenv("XDG_RUNTIME_DIR")) setenv("XDG_RUNTIME_DIR", FuzzScratchDir().c_str(), 1);
    static int argc = 1;
    static char name[] = "sigarbor-fuzz";
    static char *argv[] = {name, nullptr};
    QErrReport *slot = nullptr;
    qgui_Initialize(&argc, argv, &slot);
    if (slot) FuzzFail("the toolkit did not start");
}
