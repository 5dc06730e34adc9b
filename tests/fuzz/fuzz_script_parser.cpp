// libFuzzer target: the window-script parser. Each input is parsed as a
// script file with a command table of the tool's nine names (commands that
// do nothing), then freed. A script either parses or leaves a report with a
// message; never both, never neither.
#include "fuzz_support.h"
#include "orvui.h"

namespace {

int IgnoreCommand(void *, void *, int, char **)
{
    return 0;
}

const QguiCommand kCommands[] = {
    {"opensignaturefile", IgnoreCommand},
    {"savetoannotation", IgnoreCommand},
    {"savetopostscript", IgnoreCommand},
    {"savetoencapsulatedps", IgnoreCommand},
    {"closedendogramtool", IgnoreCommand},
    {"setdistance", IgnoreCommand},
    {"setagglomeration", IgnoreCommand},
    {"setorigin", IgnoreCommand},
    {"setdrawingwidth", IgnoreCommand},
    {nullptr, nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzStartToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string path = FuzzWriteFile("input.qsl", data, size);
    QErrReport *slot = nullptr;
    QguiScript *script = qgui_ParseVa(nullptr, path.c_str(), qgui_GetTheRoot()->display, &slot, 1, kCommands, nullptr);
    if (script && slot) FuzzFail("a script and a report together");
    if (!script && !slot) FuzzFail("no script and no report");
    if (slot && (!slot->message || !*slot->message)) FuzzFail("a report without a message");
    if (script) qgui_ParseResultFree(script, &slot);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}
