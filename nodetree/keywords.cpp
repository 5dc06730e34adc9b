// The NodeTree keyword table: texts, ids, host symbols, and which keywords
// make a parameter list flatten the tree again or redraw it.
#include "nodetree/keywords.h"

namespace {

constexpr KeywordFlag R = FlagSets, D = FlagSets, N = FlagClears, K = FlagKeeps;

// Symbols are filled in by InternKeywords; every other column is constant.
KeywordEntry KeywordTable[] = {
    {"getnodechild", KeywordGetNodeChild, 0, R, D},
    {"getnodenext", KeywordGetNodeNext, 0, R, D},
    {"getnodetitle", KeywordGetNodeTitle, 0, N, D},
    {"getnodeheight", KeywordGetNodeHeight, 0, N, D},
    {"getnodewidth", KeywordGetNodeWidth, 0, N, D},
    {"getnodexposition", KeywordGetNodeXPosition, 0, N, D},
    {"getnodefacecolor", KeywordGetNodeFaceColor, 0, N, D},
    {"getnodefacestipple", KeywordGetNodeFaceStipple, 0, N, D},
    {"getnodefaceicon", KeywordGetNodeFaceIcon, 0, N, D},
    {"getnodefaceiconcolor", KeywordGetNodeFaceIconColor, 0, N, D},
    {"getnodelinecolor", KeywordGetNodeLineColor, 0, N, D},
    {"getinpathmode", KeywordGetInPathMode, 0, N, D},
    {"getnodemenu", KeywordGetNodeMenu, 0, N, N},
    {"getnodemenupostcb", KeywordGetNodeMenuPostCb, 0, N, N},
    {"getnodeposition", KeywordGetNodePosition, 0, N, D},
    {"overview", KeywordOverview, 0, R, D},
    {"rootnode", KeywordRootNode, 0, R, D},
    {"overviewpart", KeywordOverviewPart, 0, R, D},
    {"detailpart", KeywordDetailPart, 0, R, D},
    {"buttondowncallback", KeywordButtonDownCallback, 0, N, N},
    {"buttonupcallback", KeywordButtonUpCallback, 0, N, N},
    {"doubleclickcallback", KeywordDoubleClickCallback, 0, N, N},
    {"motioncallback", KeywordMotionCallback, 0, N, N},
    {"callbackdata", KeywordCallbackData, 0, N, N},
    {"cursoricon", KeywordCursorIcon, 0, N, N},
    {"getnodeselected", KeywordGetNodeSelected, 0, N, N},
    {"putnodeselected", KeywordPutNodeSelected, 0, K, K},
    {"dropcallback", KeywordDropCallback, 0, N, N},
    {"getshownodeicon", KeywordGetShowNodeIcon, 0, N, D},
    {"connectiondraw", KeywordConnectionDraw, 0, R, D},
    {"getnodexnormalscale", KeywordGetNodeXNormalScale, 0, N, D},
    {"getdrawingwidth", KeywordGetDrawingWidth, 0, N, D},
    {"horzspacing", KeywordHorzSpacing, 0, N, D},
    {"vertspacing", KeywordVertSpacing, 0, N, D},
};
static_assert(sizeof KeywordTable / sizeof KeywordTable[0] == 34);

// The colour service's handle doubles as the mark that interning is done.
QVgr *InternedVgr = nullptr;

template <typename T>
T As(QguiWord value)
{
    return reinterpret_cast<T>(value);
}

}  // namespace

void InternKeywords()
{
    if (InternedVgr != nullptr) return;
    for (KeywordEntry &entry : KeywordTable) entry.symbol = qsym_GetIdentifier(entry.text);
    QErrReport *error = nullptr;
    InternedVgr = qvgr_Init(&error);
    qerr_DeleteErrorReportEx(&error);
}

QVgr *InternedVectorGraphics()
{
    return InternedVgr;
}

int LookupKeyword(const char *text)
{
    if (text == nullptr) return 0;
    QSymbol symbol = qsym_GetIdentifier(text);
    if (symbol == 0) return 0;
    for (const KeywordEntry &entry : KeywordTable)
        if (entry.symbol == symbol) return entry.id;
    return 0;
}

const KeywordEntry *KeywordOfId(int id)
{
    for (const KeywordEntry &entry : KeywordTable)
        if (entry.id == id) return &entry;
    return nullptr;
}

void StoreKeywordValue(NodeTreeView *view, int id, QguiWord value)
{
    switch (id) {
    case KeywordGetNodeChild: view->getNodeChild = As<NodeTreeNodeProc>(value); break;
    case KeywordGetNodeNext: view->getNodeNext = As<NodeTreeNodeProc>(value); break;
    case KeywordGetNodeTitle: view->getNodeTitle = As<NodeTreeTitleProc>(value); break;
    case KeywordGetNodeHeight: view->getNodeHeight = As<NodeTreeIntProc>(value); break;
    case KeywordGetNodeWidth: view->getNodeWidth = As<NodeTreeIntProc>(value); break;
    case KeywordGetNodeXPosition: view->getNodeXPosition = As<NodeTreeIntProc>(value); break;
    case KeywordGetNodeFaceColor: view->getNodeFaceColor = As<NodeTreeColourProc>(value); break;
    case KeywordGetNodeFaceStipple: view->getNodeFaceStipple = As<NodeTreeStippleProc>(value); break;
    case KeywordGetNodeFaceIcon: view->getNodeFaceIcon = As<NodeTreeIconProc>(value); break;
    case KeywordGetNodeFaceIconColor: view->getNodeFaceIconColor = As<NodeTreeColourProc>(value); break;
    case KeywordGetNodeLineColor: view->getNodeLineColor = As<NodeTreeColourProc>(value); break;
    case KeywordGetInPathMode: view->getInPathMode = As<NodeTreeColourProc>(value); break;
    case KeywordGetNodeMenu: view->getNodeMenu = As<NodeTreeMenuProc>(value); break;
    case KeywordGetNodeMenuPostCb: view->getNodeMenuPostCb = As<QguiMenuPostCallback>(value); break;
    case KeywordGetNodePosition: view->getNodePosition = As<NodeTreeIntProc>(value); break;
    case KeywordOverview: view->isOverview = static_cast<int32_t>(value); break;
    case KeywordRootNode: view->rootNode = As<void *>(value); break;
    case KeywordOverviewPart: view->overviewPart = As<QguiPart *>(value); break;
    case KeywordDetailPart: view->detailPart = As<QguiPart *>(value); break;
    case KeywordButtonDownCallback: view->buttonDownCallback = As<NodeTreeButtonProc>(value); break;
    case KeywordButtonUpCallback: view->buttonUpCallback = As<NodeTreeButtonProc>(value); break;
    case KeywordDoubleClickCallback: view->doubleClickCallback = As<NodeTreeButtonProc>(value); break;
    case KeywordMotionCallback: view->motionCallback = As<NodeTreeMotionProc>(value); break;
    case KeywordCallbackData: view->callbackData = As<void *>(value); break;
    case KeywordCursorIcon: view->cursorIcon = As<const QguiCursorDescription *>(value); break;
    case KeywordGetNodeSelected: view->getNodeSelected = As<NodeTreeSelectedProc>(value); break;
    case KeywordPutNodeSelected: break;  // accepted without effect
    case KeywordDropCallback: view->dropCallback = As<NodeTreeDropProc>(value); break;
    case KeywordGetShowNodeIcon: view->getShowNodeIcon = As<NodeTreeIntProc>(value); break;
    case KeywordConnectionDraw: view->connectionDraw = static_cast<int32_t>(value); break;
    case KeywordGetNodeXNormalScale: view->getNodeXNormalScale = As<NodeTreeDoubleProc>(value); break;
    case KeywordGetDrawingWidth: view->getDrawingWidth = As<NodeTreeIntProc>(value); break;
    case KeywordHorzSpacing: view->horzSpacing = static_cast<int32_t>(value); break;
    case KeywordVertSpacing: view->vertSpacing = static_cast<int32_t>(value); break;
    default: break;
    }
}
