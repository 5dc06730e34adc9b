// The NodeTree keyword table: texts, the fields they set, host symbols, and
// which keywords make a parameter list flatten the tree again or redraw it.
#include "nodetree/keywords.h"

#include <cstring>
#include <type_traits>

#include "nodetree/cursor.h"

namespace {

constexpr KeywordFlag R = FlagSets, D = FlagSets, N = FlagClears, K = FlagKeeps;

// The offset and kind of a view field, checked at compile time: a pointer
// field of the size of the word, or a 32-bit integer.
template <typename Field>
consteval KeywordFieldKind KindOf()
{
    if constexpr (std::is_pointer_v<Field>) {
        static_assert(sizeof(Field) == sizeof(QguiWord), "a pointer field holds a whole word");
        return FieldPointer;
    } else {
        static_assert(std::is_same_v<Field, int32_t>, "a keyword field is a pointer or a 32-bit integer");
        return FieldInteger;
    }
}
#define VIEW_FIELD(name) offsetof(NodeTreeView, name), KindOf<decltype(NodeTreeView::name)>()

// cursoricon takes effect at once: a cursor pair is pushed, a null value pops it.
void ApplyCursor(NodeTreeView *view, QguiWord value)
{
    if (value != 0)
        PushCustomCursor(view);
    else
        PopCursor(view);
}

// Symbols are filled in by InternKeywords; every other column is constant.
KeywordEntry KeywordTable[] = {
    {"getnodechild", VIEW_FIELD(getNodeChild), R, D, nullptr, 0},
    {"getnodenext", VIEW_FIELD(getNodeNext), R, D, nullptr, 0},
    {"getnodetitle", VIEW_FIELD(getNodeTitle), N, D, nullptr, 0},
    {"getnodeheight", VIEW_FIELD(getNodeHeight), N, D, nullptr, 0},
    {"getnodewidth", VIEW_FIELD(getNodeWidth), N, D, nullptr, 0},
    {"getnodexposition", VIEW_FIELD(getNodeXPosition), N, D, nullptr, 0},
    {"getnodefacecolor", VIEW_FIELD(getNodeFaceColor), N, D, nullptr, 0},
    {"getnodefacestipple", VIEW_FIELD(getNodeFaceStipple), N, D, nullptr, 0},
    {"getnodefaceicon", VIEW_FIELD(getNodeFaceIcon), N, D, nullptr, 0},
    {"getnodefaceiconcolor", VIEW_FIELD(getNodeFaceIconColor), N, D, nullptr, 0},
    {"getnodelinecolor", VIEW_FIELD(getNodeLineColor), N, D, nullptr, 0},
    {"getinpathmode", VIEW_FIELD(getInPathMode), N, D, nullptr, 0},
    {"getnodemenu", VIEW_FIELD(getNodeMenu), N, N, nullptr, 0},
    {"getnodemenupostcb", VIEW_FIELD(getNodeMenuPostCb), N, N, nullptr, 0},
    {"getnodeposition", VIEW_FIELD(getNodePosition), N, D, nullptr, 0},
    {"overview", VIEW_FIELD(isOverview), R, D, nullptr, 0},
    {"rootnode", VIEW_FIELD(rootNode), R, D, nullptr, 0},
    {"overviewpart", VIEW_FIELD(overviewPart), R, D, nullptr, 0},
    {"detailpart", VIEW_FIELD(detailPart), R, D, nullptr, 0},
    {"buttondowncallback", VIEW_FIELD(buttonDownCallback), N, N, nullptr, 0},
    {"buttonupcallback", VIEW_FIELD(buttonUpCallback), N, N, nullptr, 0},
    {"doubleclickcallback", VIEW_FIELD(doubleClickCallback), N, N, nullptr, 0},
    {"motioncallback", VIEW_FIELD(motionCallback), N, N, nullptr, 0},
    {"callbackdata", VIEW_FIELD(callbackData), N, N, nullptr, 0},
    {"cursoricon", VIEW_FIELD(cursorIcon), N, N, ApplyCursor, 0},
    {"getnodeselected", VIEW_FIELD(getNodeSelected), N, N, nullptr, 0},
    {"putnodeselected", 0, FieldNone, K, K, nullptr, 0},
    {"dropcallback", VIEW_FIELD(dropCallback), N, N, nullptr, 0},
    {"getshownodeicon", VIEW_FIELD(getShowNodeIcon), N, D, nullptr, 0},
    {"connectiondraw", VIEW_FIELD(connectionDraw), R, D, nullptr, 0},
    {"getnodexnormalscale", VIEW_FIELD(getNodeXNormalScale), N, D, nullptr, 0},
    {"getdrawingwidth", VIEW_FIELD(getDrawingWidth), N, D, nullptr, 0},
    {"horzspacing", VIEW_FIELD(horzSpacing), N, D, nullptr, 0},
    {"vertspacing", VIEW_FIELD(vertSpacing), N, D, nullptr, 0},
    {"putdrawingwidth", VIEW_FIELD(putDrawingWidth), N, N, nullptr, 0},
    {"getnodeframecolor", VIEW_FIELD(getNodeFrameColor), N, D, nullptr, 0},
    {"getaxis", VIEW_FIELD(getAxis), R, D, nullptr, 0},
    {"getcutposition", VIEW_FIELD(getCutPosition), N, D, nullptr, 0},
    {"cutmovecallback", VIEW_FIELD(cutMoveCallback), N, N, nullptr, 0},
    {"papersize", VIEW_FIELD(paperSize), N, N, nullptr, 0},
};

#undef VIEW_FIELD

// The colour service's handle doubles as the mark that interning is done.
QVgr *InternedVgr = nullptr;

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

const KeywordEntry *LookupKeyword(const char *text)
{
    if (text == nullptr) return nullptr;
    QSymbol symbol = qsym_GetIdentifier(text);
    if (symbol == 0) return nullptr;
    for (const KeywordEntry &entry : KeywordTable)
        if (entry.symbol == symbol) return &entry;
    return nullptr;
}

// The field is written through its bytes: the row knows only its offset, and
// a word converted to a pointer has the representation the field holds.
void StoreKeywordValue(NodeTreeView *view, const KeywordEntry &entry, QguiWord value)
{
    char *field = reinterpret_cast<char *>(view) + entry.offset;
    if (entry.kind == FieldPointer) {
        void *pointer = reinterpret_cast<void *>(value);
        std::memcpy(field, &pointer, sizeof pointer);
    } else if (entry.kind == FieldInteger) {
        auto integer = static_cast<int32_t>(value);
        std::memcpy(field, &integer, sizeof integer);
    }
}
