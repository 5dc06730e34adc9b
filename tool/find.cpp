// The search line and the fit of the drawing width. The views do the
// searching and scrolling; the tool keeps the last text, so that Return with
// the same text goes on to the next match.
#include "tool/find.h"

#include <cstring>
#include <string>
#include <vector>

#include "nodetree/nodetree.h"
#include "tool/tool.h"

namespace {

void SearchText(const char *text, void *data)
{
    auto *tool = static_cast<ToolState *>(data);
    if (!tool || !text) return;
    bool again = tool->findText && std::strcmp(tool->findText, text) == 0;
    if (!again) {
        qmsc_HeapFree(tool->findText);
        tool->findText = qstr_Duplicate(text);
    }
    if (!tool->frame) return;
    if (NodeTreeFindLeaf(tool->detailPart, text, again ? 1 : 0) || !*text) {
        qgui_FrameMessageDisplay(tool->frame, "");
        return;
    }
    std::string message = std::string("No leaf title contains \"") + text + "\"";
    qgui_FrameMessageDisplay(tool->frame, message.c_str());
}

}  // namespace

int FindLeafCommand(void *, void *context, int, char **)
{
    auto *tool = static_cast<ToolState *>(context);
    if (!tool || !tool->frame || !tool->detailPart) return 0;
    std::vector<const char *> titles(static_cast<size_t>(NodeTreeLeafTitles(tool->detailPart, nullptr, 0)));
    NodeTreeLeafTitles(tool->detailPart, titles.data(), static_cast<int>(titles.size()));
    QErrReport *slot = nullptr;
    qgui_FrameFindLine(tool->frame, "Find a leaf by its title:", titles.data(), static_cast<int>(titles.size()),
                       SearchText, tool, &slot);
    if (slot) qerr_PrintErrorReport(slot, 0, 0);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}

int FitDrawingWidthCommand(void *, void *context, int, char **)
{
    auto *tool = static_cast<ToolState *>(context);
    if (tool && tool->detailPart) NodeTreeFitWidth(tool->detailPart);
    return 0;
}
