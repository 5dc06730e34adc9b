// The six exports of the plug-in, the only symbols it shows. No C++
// exception may cross into the host: each body is caught here.
#include "tool/qden.h"
#include "tool/tool.h"

#define QDEN_EXPORT extern "C" __attribute__((visibility("default")))

QDEN_EXPORT QdenTool *qden_Init(QErrReport **)
{
    try {
        return ToolInit();
    } catch (...) {
        return nullptr;
    }
}

QDEN_EXPORT void qden_LoadSignatures(QdenTool *tool, const QSignatureSet *set, const char *fileName)
{
    try {
        ToolLoadSignatures(tool, set, fileName);
    } catch (...) {
    }
}

QDEN_EXPORT void qden_SelectionSet(QdenTool *tool, const QSelection *selection)
{
    try {
        ToolSetSelection(tool, selection);
    } catch (...) {
    }
}

QDEN_EXPORT void qden_SetSelectionCallback(QdenTool *tool, QdenSelectionCallback callback, void *data)
{
    if (!tool) return;
    tool->selectionCallback = callback;
    tool->selectionCallbackData = data;
}

QDEN_EXPORT void qden_SetDestroyCallback(QdenTool *tool, QdenDestroyCallback callback, void *data)
{
    if (!tool) return;
    tool->destroyCallback = callback;
    tool->destroyCallbackData = data;
}

QDEN_EXPORT void qden_Destroy(QdenTool *tool)
{
    try {
        DestroyTool(tool);
    } catch (...) {
    }
}
