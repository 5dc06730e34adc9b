// libFuzzer target: the window-script parser. Each input is parsed as a
// script file with a command table of the tool's names and those of the
// language's example (commands that do nothing). A script either parses or leaves a report with a message;
// never both, never neither. The frames of a script that parses are shown
// (their parts realised, "ondisplay" run, its file and text dialogs
// cancelled), then removed, and the script freed.
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "orvui.h"
#include "orvui_driver.h"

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
    {"cutatheight", IgnoreCommand},
    {"cutintoclusters", IgnoreCommand},
    {"cutnone", IgnoreCommand},
    {"setclasscolours", IgnoreCommand},
    {"savememberships", IgnoreCommand},
    {"savemergedsignatures", IgnoreCommand},
    {"setpaper", IgnoreCommand},
    {"findleaf", IgnoreCommand},
    {"fitdrawingwidth", IgnoreCommand},
    {"load", IgnoreCommand},  // the commands of the language's documented example
    {"save", IgnoreCommand},
    {"grid", IgnoreCommand},
    {"setmode", IgnoreCommand},
    {"setwidth", IgnoreCommand},
    {"close", IgnoreCommand},
    {nullptr, nullptr},
};

// The names after "frame" keywords; the parser is the judge of which are real.
std::vector<std::string> FrameNames(std::string_view text)
{
    static const std::regex frameWord("(^|[^A-Za-z0-9_])frame[ \t\r\n]+([A-Za-z_][A-Za-z0-9_]*)");
    std::vector<std::string> names;
    std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), frameWord); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[2].str());
    return names;
}

void ShowAndRemoveFrames(QguiScript *script, std::string_view text)
{
    for (const std::string &name : FrameNames(text)) {
        QguiFrame *frame = qgui_PartFind(script, name.c_str());
        if (!frame) continue;
        QErrReport *slot = nullptr;
        qgui_FrameDisplay(frame, &slot);
        qgut_ProcessEvents();
        qgui_FrameRemove(frame, &slot);
        qerr_DeleteErrorReportEx(&slot);
    }
}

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
    if (script) {
        ShowAndRemoveFrames(script, std::string_view(reinterpret_cast<const char *>(data), size));
        qgui_ParseResultFree(script, &slot);
    }
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}
