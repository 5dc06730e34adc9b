// The tool instance: its record, its window and views, and its end.
#include "tool/tool.h"

#include <cstdlib>
#include <cstring>

#include "nodetree/nodetree.h"
#include "tool/axis.h"
#include "tool/callbacks.h"
#include "tool/cut.h"
#include "tool/dendrogram.h"
#include "tool/measures.h"

namespace {

// Every live tool instance of the process, newest first: two windows on the
// same file get distinct titles.
ToolState *liveTools = nullptr;

void Unlink(ToolState *tool)
{
    for (ToolState **at = &liveTools; *at; at = &(*at)->nextLiveTool)
        if (*at == tool) {
            *at = tool->nextLiveTool;
            return;
        }
}

// The lowest number that no other live tool showing the same name uses.
int32_t FreeTitleNumber(const ToolState *tool)
{
    for (int32_t number = 1;; ++number) {
        bool used = false;
        for (const ToolState *other = liveTools; other && !used; other = other->nextLiveTool)
            used = other != tool && other->titleNumber == number && std::strcmp(other->shownName, tool->shownName) == 0;
        if (!used) return number;
    }
}

void SetWindowTitle(ToolState *tool, const char *fileName)
{
    tool->shownName[0] = '\0';
    if (fileName) qstr_GetNamePartSimple(fileName, tool->shownName, sizeof tool->shownName);
    tool->titleNumber = FreeTitleNumber(tool);
    char number[16] = "";
    if (tool->titleNumber > 1) qfio_Sprintf(number, sizeof number, " (%d)", (int)tool->titleNumber);
    // A file opened in the tool itself is not the host's set: say so.
    const char *own = tool->ownFile ? ", opened in this tool" : "";
    QErrReport *slot = nullptr;
    char *title;
    if (fileName)
        title = qstr_Sprintf(nullptr, "Dendrogram Tool (%s%s)%s", &slot, tool->shownName, own, number);
    else
        title = qstr_Sprintf(nullptr, "Dendrogram Tool%s", &slot, number);
    if (tool->frame && title) qgux_FrameSetTitle(tool->frame, title);  // the toolkit keeps a copy
    qmsc_HeapFree(title);
    qerr_DeleteErrorReportEx(&slot);
}

// The band names and title of set, into copy; the merged signatures the
// window saves carry them on (a GRASS file matches its bands by name).
void CopyBandNamesAndTitle(const QSignatureSet *set, QSignatureSet *copy)
{
    copy->title = qstr_Duplicate(set->title);
    if (!set->bandNames || set->bandCount < 1) return;
    copy->bandNames = static_cast<char **>(qmsc_HeapMalloc(sizeof(char *) * (size_t)set->bandCount));
    for (int b = 0; copy->bandNames && b < set->bandCount; ++b) copy->bandNames[b] = qstr_Duplicate(set->bandNames[b]);
}

// The copy the tool keeps of a host set: same shape, every signature copied.
QSignatureSet *CopySignatureSet(const QSignatureSet *set)
{
    QErrReport *slot = nullptr;
    QSignatureSet *copy = qsig_SignatureArrayCreate(set->attribute, set->count, set->bandCount, &slot);
    for (int i = 0; copy && i < set->count; ++i) {
        auto *from = static_cast<const QSignature *>(qdlm_GetAddr(set->signatures, i, &slot));
        auto *to = static_cast<QSignature *>(qdlm_GetAddr(copy->signatures, i, &slot));
        if (from && to) qsig_SignatureCopy(from, to, &slot);
    }
    if (copy) CopyBandNamesAndTitle(set, copy);
    qerr_DeleteErrorReportEx(&slot);
    return copy;
}

QColour *NewFaceColour(void)
{
    auto *colour = static_cast<QColour *>(qmsc_HeapMalloc(sizeof(QColour)));
    if (colour) *colour = QColour{0, 0.6, 0.6, 0.6, 1.0};
    return colour;
}

// The fields as a new instance has them.
void InitialiseFields(ToolState *tool)
{
    std::memset(tool, 0, sizeof *tool);
    tool->measure = measureChoices.initial;
    tool->linkage = linkageChoices.initial;
    tool->drawingWidth = kDefaultDrawingWidth;
    tool->xScale = 0.0;
    tool->margin = 10;
    tool->cutX = -1;
    const char *keep = std::getenv("SIGARBOR_KEEP_MATRIX");
    tool->keepsMatrix = keep && std::strcmp(keep, "0") == 0 ? 0 : 1;
}

}  // namespace

void InstallNodeTreeClass(QguiPart *part)
{
    if (part) part->partClass = &NodeTreePartClass;
}

ToolState *ToolInit(void)
{
    auto *tool = static_cast<ToolState *>(qmsc_HeapMalloc(sizeof(ToolState)));
    if (!tool) return nullptr;
    InitialiseFields(tool);
    tool->nextLiveTool = liveTools;
    liveTools = tool;
    tool->faceColour = NewFaceColour();
    QErrReport *slot = nullptr;
    QguiRoot *root = qgui_GetTheRoot();
    tool->script = qgui_ParseVa(nullptr, "dendogram.qsl", root ? root->display : nullptr, &slot, 1, toolCommands,
                                nullptr);
    tool->frame = tool->script ? qgui_PartFind(tool->script, "dendogramframe") : nullptr;
    if (tool->frame) {
        tool->overviewPart = qgui_FrameFindPart(tool->frame, "overviewarea");
        tool->detailPart = qgui_FrameFindPart(tool->frame, "fullviewarea");
        InstallNodeTreeClass(tool->overviewPart);
        InstallNodeTreeClass(tool->detailPart);
        qgui_FrameContextSet(tool->frame, tool, &slot);
        qgui_FrameDisplay(tool->frame, &slot);
    }
    tool->fitWidthPending = 1;
    qerr_DeleteErrorReportEx(&slot);  // not shown: the window simply lacks what failed
    SetUpViews(tool);
    return tool;
}

void SetUpViews(ToolState *tool)
{
    QErrReport *slot = nullptr;
    if (tool->overviewPart)
        qgui_SetParameters(tool->overviewPart, &slot, "overview", QGUI_WORD(1), "rootnode", QGUI_WORD(tool->root),
                           "getnodenext", QGUI_WORD(GetNodeNext), "getnodechild", QGUI_WORD(GetNodeChild),
                           "getnodetitle", QGUI_WORD(GetNodeTitle), "getnodeheight", QGUI_WORD(GetNodeHeight),
                           "getnodewidth", QGUI_WORD(GetNodeWidth), "getnodexposition", QGUI_WORD(GetNodeXPosition),
                           "getnodefacecolor", QGUI_WORD(GetNodeFaceColor), "getnodelinecolor", QGUI_WORD(GetNodeLineColor),
                           "getnodeposition", QGUI_WORD(GetNodePosition), "getnodeselected", QGUI_WORD(GetNodeSelected),
                           "motioncallback", QGUI_WORD(MotionCallback), "callbackdata", QGUI_WORD(tool),
                           "connectiondraw", QGUI_WORD(2), "getnodexnormalscale", QGUI_WORD(GetNodeXNormalScale),
                           "horzspacing", QGUI_WORD(200), "vertspacing", QGUI_WORD(20), "getnodemenu",
                           QGUI_WORD(GetNodeMenu), (const char *)nullptr);
    if (tool->detailPart)
        qgui_SetParameters(tool->detailPart, &slot, "rootnode", QGUI_WORD(tool->root), "getnodenext",
                           QGUI_WORD(GetNodeNext), "getnodechild", QGUI_WORD(GetNodeChild), "getnodetitle",
                           QGUI_WORD(GetNodeTitle), "getnodeheight", QGUI_WORD(GetNodeHeight), "getnodewidth",
                           QGUI_WORD(GetNodeWidth), "getnodexposition", QGUI_WORD(GetNodeXPosition),
                           "getnodefacecolor", QGUI_WORD(GetNodeFaceColor), "getnodelinecolor",
                           QGUI_WORD(GetNodeLineColor), "getnodeposition", QGUI_WORD(GetNodePosition),
                           "buttondowncallback", QGUI_WORD(ButtonDownCallback),
                           "motioncallback", QGUI_WORD(MotionCallback), "getnodeselected",
                           QGUI_WORD(GetNodeSelected), "callbackdata", QGUI_WORD(tool), "connectiondraw",
                           QGUI_WORD(2), "getnodexnormalscale", QGUI_WORD(GetNodeXNormalScale), "horzspacing",
                           QGUI_WORD(200), "vertspacing", QGUI_WORD(20), "getnodemenu", QGUI_WORD(GetNodeMenu),
                           "getnodeframecolor", QGUI_WORD(GetNodeFrameColor), "getaxis", QGUI_WORD(GetAxis),
                           "getcutposition", QGUI_WORD(GetCutPosition), "cutmovecallback",
                           QGUI_WORD(CutMoveCallback), (const char *)nullptr);
    QguiPart *views[] = {tool->overviewPart, tool->detailPart};
    for (QguiPart *part : views)
        if (part) qgui_SetParameters(part, &slot, "putdrawingwidth", QGUI_WORD(PutDrawingWidth), (const char *)nullptr);
    if (tool->overviewPart && tool->detailPart) {
        qgui_SetParameters(tool->detailPart, &slot, "overviewpart", QGUI_WORD(tool->overviewPart),
                           (const char *)nullptr);
        qgui_SetParameters(tool->overviewPart, &slot, "detailpart", QGUI_WORD(tool->detailPart),
                           (const char *)nullptr);
    }
    qerr_DeleteErrorReportEx(&slot);
}

// A recomputation that replaced a tree with none (an empty set) still hands
// the views the empty root, so that they let go of the replaced tree. Both
// let go of it before either is rebuilt, so that it is released even when
// an allocation fails while they are rebuilt.
void RefreshViews(ToolState *tool, ClusterNode *replaced)
{
    if (!tool || (!tool->root && !replaced)) return;
    if (tool->overviewPart) SetRoot(tool->overviewPart, tool->root);
    if (tool->detailPart) SetRoot(tool->detailPart, tool->root);
    ReleaseDendrogram(replaced);
    QErrReport *slot = nullptr;
    if (tool->overviewPart)
        qgui_SetParameters(tool->overviewPart, &slot, "overview", QGUI_WORD(1), "getdrawingwidth",
                           QGUI_WORD(GetDrawingWidth), "callbackdata", QGUI_WORD(tool), (const char *)nullptr);
    if (tool->detailPart)
        qgui_SetParameters(tool->detailPart, &slot, "getdrawingwidth", QGUI_WORD(GetDrawingWidth), "callbackdata",
                           QGUI_WORD(tool), (const char *)nullptr);
    qerr_DeleteErrorReportEx(&slot);
    if (tool->overviewPart) SetRootAndRebuild(tool->overviewPart, tool->root);
    if (tool->detailPart) SetRootAndRebuild(tool->detailPart, tool->root);
}

void UpdateDivergenceItem(ToolState *tool)
{
    if (!tool->frame || !tool->frame->menu) return;
    QErrReport *slot = nullptr;
    if (MayUseDivergence(tool->signatureSet))
        qgui_MenuItemEnable(tool->frame->menu, "distdivergence", &slot);
    else
        qgui_MenuItemDisable(tool->frame->menu, "distdivergence", &slot);
    qerr_DeleteErrorReportEx(&slot);
}

void RedrawViews(ToolState *tool)
{
    if (!tool || !tool->root) return;
    if (tool->overviewPart) RedrawPart(tool->overviewPart);
    if (tool->detailPart) RedrawPart(tool->detailPart);
}

void UpdateAndRefresh(ToolState *tool, DendrogramStage stage)
{
    ClusterNode *before = tool ? tool->root : nullptr;
    ClusterNode *replaced = UpdateDendrogram(tool, stage);
    if (stage == STAGE_MARKS && !replaced && tool && tool->root == before)
        RedrawViews(tool);
    else
        RefreshViews(tool, replaced);
}

void RecomputeAndRefresh(ToolState *tool) { UpdateAndRefresh(tool, STAGE_MATRIX); }

// The detail view shows its scroll bars only once it has a tree, so the width
// that fits is known after the first tree is drawn: it is drawn again at
// that width, without clustering again. A width the user set first stays.
static void FitFirstTree(ToolState *tool)
{
    if (!tool->fitWidthPending || !tool->root) return;
    tool->fitWidthPending = 0;
    FitDrawingWidth(tool);
    UpdateAndRefresh(tool, STAGE_SCALE);
}

void AdoptSignatureSet(ToolState *tool, QSignatureSet *set, const char *fileName)
{
    QSignatureSet *previous = tool->signatureSet;
    tool->signatureSet = set;
    UpdateDivergenceItem(tool);
    SetWindowTitle(tool, fileName);
    RecomputeAndRefresh(tool);
    FitFirstTree(tool);
    // The replaced tree, whose leaves point into the previous set, is gone.
    QErrReport *slot = nullptr;
    if (previous) qsig_SignatureArrayDelete(previous, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

void ToolLoadSignatures(ToolState *tool, const QSignatureSet *set, const char *fileName)
{
    if (!tool || !set) return;
    QSignatureSet *copy = CopySignatureSet(set);
    if (!copy) return;  // out of memory: the tool keeps what it shows
    tool->ownFile = 0;  // the host's view again
    AdoptSignatureSet(tool, copy, fileName);
}

// A tool that shows a file of its own ignores the host's selection: its bits
// would apply by index to other classes.
void ToolSetSelection(ToolState *tool, const QSelection *selection)
{
    if (!tool || tool->ownFile) return;
    qsel_SelectionCopy(selection, &tool->selection);
    UpdateAndRefresh(tool, STAGE_MARKS);
}

void DestroyTool(ToolState *tool)
{
    if (!tool) return;
    Unlink(tool);
    if (tool->destroyCallback) tool->destroyCallback(tool, tool->destroyCallbackData);
    QErrReport *slot = nullptr;
    if (tool->frame) qgui_FrameRemove(tool->frame, &slot);
    ReleaseDendrogram(tool->root);
    tool->root = nullptr;
    ReleaseDistanceMatrix(tool);
    qmsc_HeapFree(tool->merges);
    if (tool->signatureSet) qsig_SignatureArrayDelete(tool->signatureSet, &slot);
    qmsc_HeapFree(tool->signatureFileName);
    qmsc_HeapFree(tool->findText);
    if (tool->selection) qsel_SelectionDestroy(tool->selection);
    qmsc_HeapFree(tool->faceColour);
    if (tool->script) qgui_ParseResultFree(tool->script, &slot);
    qerr_DeleteErrorReportEx(&slot);
    qmsc_HeapFree(tool);
}
