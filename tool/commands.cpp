// The commands that the window script's menus and controls call. Each
// gets (unused, tool instance, argument count, argument texts) and returns 0
// (-1 when it failed with an exception, reported by its guard);
// a command reads at most its first text, and only when the count says
// there is one.
#include <climits>
#include <cmath>

#include <string>

#include "analysis/pooling.h"
#include "analysis/tree_cut.h"
#include "nodetree/guard.h"
#include "nodetree/nodetree.h"
#include "tool/choices.h"
#include "tool/cut.h"
#include "tool/find.h"
#include "tool/measures.h"
#include "tool/tool.h"

namespace {

// The first argument text, or NULL when there is none.
const char *FirstArgument(int argc, char **argv) { return (argc > 0 && argv) ? argv[0] : nullptr; }

// The code the first argument's keyword names, or -1.
int32_t ChosenCode(const ChoiceKind &kind, int argc, char **argv)
{
    const Choice *choice = FindKeyword(kind, FirstArgument(argc, argv));
    return choice ? choice->code : -1;
}

const char *KeywordOf(const ChoiceKind &kind, int32_t code)
{
    const Choice *choice = ChoiceOfCode(kind, code);
    return choice ? choice->keyword : nullptr;
}

ToolState *Tool(void *context) { return static_cast<ToolState *>(context); }

// The menu bar's radio items name the measure, linkage and origin in use,
// also after a choice from the pop-up menu or a refused choice.
void ShowChoiceInMenuBar(ToolState *tool, const char *item)
{
    if (!item || !tool->frame || !tool->frame->menu) return;
    QErrReport *slot = nullptr;
    qgui_MenuItemCheck(tool->frame->menu, item, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

// A save command: the export of the detail view, its report shown.
int Save(void *context, int argc, char **argv,
         void (*save)(QguiPart *part, const char *fileName, QErrReport **slot))
{
    ToolState *tool = Tool(context);
    const char *fileName = FirstArgument(argc, argv);
    if (!tool || !fileName || !tool->detailPart) return 0;
    QErrReport *slot = nullptr;
    save(tool->detailPart, fileName, &slot);
    if (slot) qerr_PrintErrorReport(slot, 0, 0);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}

// Choosing divergence is what computes the inverses still pending (the
// loaded set only greys the item when it already knows one is missing).
bool DivergenceAllowed(ToolState *tool)
{
    if (tool->frame) qgux_CASetBusy(tool->frame, 1);
    bool allowed = CanUseDivergence(tool->signatureSet);
    if (tool->frame) qgux_CASetBusy(tool->frame, 0);
    return allowed;
}

// Names the first class that stands in the way, so the user knows which
// training to repeat.
void ShowDivergenceRefusal(const ToolState *tool)
{
    std::string message = "Divergence requires all signatures to have inverse covariance";
    int32_t index = FirstWithoutInverse(tool->signatureSet);
    const QSignature *signature = index >= 0 ? qsig_SignatureAt(tool->signatureSet, index) : nullptr;
    if (signature && signature->name)
        message += std::string(": class '") + signature->name + "' has no inverse covariance";
    QErrReport *report = qerr_CreateErrorReport("setDistance", 726, 2, nullptr, message.c_str(), 0);
    qerr_PrintErrorReport(report, 0, 0);
    qerr_DeleteErrorReportEx(&report);
}

// The file is read into a new set first: a file that cannot be read leaves
// the current set, file name, title and dendrogram as they are, and the
// read's report is shown.
int OpenSignatureFile(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    const char *path = FirstArgument(argc, argv);
    if (!tool || !path) return 0;
    if (tool->frame) qgux_CASetBusy(tool->frame, 1);
    QErrReport *slot = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path, "Signature_Array", &scratch, qint_GetInit(), &slot);
    if (set) {
        char *name = qstr_Duplicate(path);
        qmsc_HeapFree(tool->signatureFileName);
        tool->signatureFileName = name;
        // The tool now shows a file of its own: the host's selection bits
        // name other classes, so it starts with none and stops exchanging.
        tool->ownFile = 1;
        QSelection *none = qsel_SelectionCreate(set->count);
        if (none) {
            if (tool->selection) qsel_SelectionDestroy(tool->selection);
            tool->selection = none;
        }
        AdoptSignatureSet(tool, set, tool->signatureFileName);
    } else if (slot) {
        qerr_PrintErrorReport(slot, 0, 0);
    }
    qerr_DeleteErrorReportEx(&slot);
    if (tool->frame) qgux_CASetBusy(tool->frame, 0);
    return 0;
}

int SaveToAnnotation(void *, void *context, int argc, char **argv)
{
    return Save(context, argc, argv, NodeTreeSaveAnnotation);
}

int SaveToPostScript(void *, void *context, int argc, char **argv)
{
    return Save(context, argc, argv, NodeTreeSavePostScript);
}

int SaveToEncapsulatedPS(void *, void *context, int argc, char **argv)
{
    return Save(context, argc, argv, NodeTreeSaveEncapsulated);
}

int CloseDendrogramTool(void *, void *context, int, char **)
{
    DestroyTool(Tool(context));
    return 0;
}

int SetDistance(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    if (!tool) return 0;
    int32_t code = ChosenCode(measureChoices, argc, argv);
    if (code == MEASURE_DIVERGENCE && !DivergenceAllowed(tool)) {
        ShowDivergenceRefusal(tool);
        UpdateDivergenceItem(tool);
        ShowChoiceInMenuBar(tool, KeywordOf(measureChoices, tool->measure));
        return 0;
    }
    bool changed = code >= 0 && code != tool->measure;
    if (code >= 0) tool->measure = code;
    ShowChoiceInMenuBar(tool, KeywordOf(measureChoices, tool->measure));
    UpdateAndRefresh(tool, changed ? STAGE_CLUSTERING : STAGE_MARKS);
    ShowCutReading(tool);
    return 0;
}

int SetAgglomeration(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    if (!tool) return 0;
    int32_t code = ChosenCode(linkageChoices, argc, argv);
    bool changed = code >= 0 && code != tool->linkage;
    if (code >= 0) tool->linkage = code;
    ShowChoiceInMenuBar(tool, KeywordOf(linkageChoices, tool->linkage));
    UpdateAndRefresh(tool, changed ? STAGE_CLUSTERING : STAGE_MARKS);
    ShowCutReading(tool);
    return 0;
}

// "originzero" gives zero, any other text the minimum; no text at all
// changes nothing.
int SetOrigin(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    if (!tool) return 0;
    if (FirstArgument(argc, argv))
        tool->originAtMinimum = ChosenCode(originChoices, argc, argv) == ORIGIN_ZERO ? ORIGIN_ZERO : ORIGIN_MINIMUM;
    ShowChoiceInMenuBar(tool, KeywordOf(originChoices, tool->originAtMinimum));
    UpdateAndRefresh(tool, STAGE_SCALE);
    ShowCutReading(tool);
    return 0;
}

// Ten million pixels: a hundred times the window's own field, and far from
// where the views' pixel arithmetic could overflow.
constexpr double kMaxDrawingWidth = 1e7;

// Hundreds of pixels, truncated toward zero (0.29 gives 28: 0.29 * 100.0 lies
// just below 29). A text without a number, or a width outside 1 to
// kMaxDrawingWidth pixels, keeps the current width: the views compute in
// 32-bit pixels and overflow on widths near +-2^31.
int SetDrawingWidth(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    if (!tool) return 0;
    double hundreds = 0.0;
    if (qfio_Sscanf(FirstArgument(argc, argv), "%lf", &hundreds) == 1) {
        double pixels = std::trunc(hundreds * 100.0);
        if (pixels >= 1.0 && pixels <= kMaxDrawingWidth) tool->drawingWidth = (int32_t)pixels;
        tool->fitWidthPending = 0;  // the user's width
    }
    UpdateAndRefresh(tool, STAGE_SCALE);
    return 0;
}

// Shows a refusal of a command's text as a report, as the divergence refusal is shown.
void ShowRefusal(const char *origin, const std::string &message)
{
    QErrReport *report = qerr_CreateErrorReport(origin, 1, 2, nullptr, message.c_str(), 0);
    qerr_PrintErrorReport(report, 0, 0);
    qerr_DeleteErrorReportEx(&report);
}

// "a4" prints PostScript pages on A4, any other text on US Letter; the
// menu bar's radio items show the paper in use.
int SetPaper(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    const char *text = FirstArgument(argc, argv);
    if (!tool || !text) return 0;
    int paper = qtxt_Text_strcmp(text, "a4") == 0 ? QGUI_PAPER_A4 : QGUI_PAPER_LETTER;
    ShowChoiceInMenuBar(tool, paper == QGUI_PAPER_A4 ? "papera4" : "paperletter");
    QErrReport *slot = nullptr;
    if (tool->detailPart) qgui_SetParameters(tool->detailPart, &slot, "papersize", QGUI_WORD(paper), (const char *)nullptr);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}

// A distance typed by the user; any finite number is taken (a height below
// every merge gives one cluster per signature, above the root one cluster).
int CutAtHeightCommand(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    const char *text = FirstArgument(argc, argv);
    if (!tool || !text) return 0;
    double height = 0.0;
    char tail = 0;
    if (qfio_Sscanf(text, "%lf %c", &height, &tail) != 1 || !std::isfinite(height)) {
        ShowRefusal("cutatheight", std::string("The height of the cut must be a number, not '") + text + "'");
        return 0;
    }
    tool->cutKind = CutAtHeight;
    tool->cutHeight = height;
    ShowCut(tool);
    return 0;
}

int CutIntoClustersCommand(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    const char *text = FirstArgument(argc, argv);
    if (!tool || !text) return 0;
    int count = 0;
    char tail = 0;
    int leaves = tool->leafCount > 0 ? tool->leafCount : 1;
    if (qfio_Sscanf(text, "%d %c", &count, &tail) != 1 || count < 1 || count > leaves) {
        ShowRefusal("cutintoclusters", "The number of clusters must be a whole number from 1 to " +
                                           std::to_string(leaves) + ", not '" + text + "'");
        return 0;
    }
    tool->cutKind = CutIntoClusters;
    tool->cutCount = count;
    ShowCut(tool);
    return 0;
}

int CutNoneCommand(void *, void *context, int, char **)
{
    ToolState *tool = Tool(context);
    if (!tool) return 0;
    tool->cutKind = CutNone;
    ShowCut(tool);
    return 0;
}

// "1" fills the leaf faces with the signatures' colours, "0" (or any other
// text) with the grey of every node.
int SetClassColours(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    const char *text = FirstArgument(argc, argv);
    if (!tool || !text) return 0;
    tool->classColours = qtxt_Text_strcmp(text, "1") == 0 ? 1 : 0;
    if (tool->classColours) ShowChoiceInMenuBar(tool, "classcolours");
    RedrawViews(tool);
    return 0;
}

// The memberships at the current cut, as `sigarbor cluster --cut-*` prints them.
int SaveMemberships(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    const char *fileName = FirstArgument(argc, argv);
    if (!tool || !fileName) return 0;
    std::vector<int> memberships = CutMemberships(tool);
    if (memberships.empty()) {
        ShowRefusal("savememberships", "There are no memberships to save without a cut: choose Cut > At height... "
                                       "or Cut > Into N clusters... first");
        return 0;
    }
    std::string csv = MembershipsCsv(memberships, SignatureNames(tool));
    QErrReport *slot = nullptr;
    QFile *file = qfio_OpenReplacing(fileName, &slot);
    if (file) {
        qfio_Write(file, csv.data(), csv.size());
        qfio_Close(file, &slot);
    }
    if (slot) qerr_PrintErrorReport(slot, 0, 0);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}

// A name ending in ".sig" is the GRASS users' own; anything else gets the
// native format, which holds every set (a GRASS file needs covariances).
bool WantsGrass(const std::string &fileName)
{
    return fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".sig") == 0;
}

// The classes of each cluster at the current cut pooled into one signature,
// as `sigarbor merge --cut-*` writes them; classes alone in their cluster
// are copied unchanged.
int SaveMergedSignatures(void *, void *context, int argc, char **argv)
{
    ToolState *tool = Tool(context);
    const char *fileName = FirstArgument(argc, argv);
    if (!tool || !fileName) return 0;
    std::vector<int> memberships = CutMemberships(tool);
    if (memberships.empty()) {
        ShowRefusal("savemergedsignatures", "There are no clusters to merge without a cut: choose Cut > At "
                                            "height... or Cut > Into N clusters... first");
        return 0;
    }
    QErrReport *slot = nullptr;
    QSignatureSet *merged = MergeSignatureGroups(tool->signatureSet, GroupsFromClusters(memberships), &slot);
    if (merged && WantsGrass(fileName)) qsig_SignatureArrayWriteGrass(merged, fileName, &slot);
    else if (merged) qsig_SignatureArrayWrite(merged, fileName, &slot);
    qsig_SignatureArrayDelete(merged, nullptr);
    if (slot) qerr_PrintErrorReport(slot, 0, 0);
    qerr_DeleteErrorReportEx(&slot);
    return 0;
}

const char *CommandName(QguiCommandProc function);

// Every command runs behind GuardEntry: a set too large for the memory makes
// a command throw std::bad_alloc, which must not travel on into the toolkit
// and Qt's event loop. The failure is shown as a printed report naming the
// command, and the command returns -1.
template <QguiCommandProc Body>
int Guarded(void *first, void *context, int argc, char **argv)
{
    int result = -1;
    GuardEntry(CommandName(Guarded<Body>), nullptr, [&] { result = Body(first, context, argc, argv); });
    return result;
}

}  // namespace

// A tenth of a hundred pixels is what the width field shows (one decimal):
// the width drawn is the field's value, never more than the view shows.
void FitDrawingWidth(ToolState *tool)
{
    int visible = VisibleWidth(tool->detailPart);
    if (visible <= 0) return;
    double hundreds = std::floor(visible / 10.0) / 10.0;
    hundreds = hundreds < 2.0 ? 2.0 : (hundreds > 1000.0 ? 1000.0 : hundreds);
    tool->drawingWidth = (int32_t)std::lround(hundreds * 100.0);
    QErrReport *slot = nullptr;
    if (tool->frame) qgui_FrameNumberSet(tool->frame, "drawingwidth", hundreds, &slot);
    qerr_DeleteErrorReportEx(&slot);
}

const QguiCommand toolCommands[] = {
    {"opensignaturefile", Guarded<OpenSignatureFile>},
    {"savetoannotation", Guarded<SaveToAnnotation>},
    {"savetopostscript", Guarded<SaveToPostScript>},
    {"savetoencapsulatedps", Guarded<SaveToEncapsulatedPS>},
    {"closedendogramtool", Guarded<CloseDendrogramTool>},
    {"setdistance", Guarded<SetDistance>},
    {"setagglomeration", Guarded<SetAgglomeration>},
    {"setorigin", Guarded<SetOrigin>},
    {"setdrawingwidth", Guarded<SetDrawingWidth>},
    {"cutatheight", Guarded<CutAtHeightCommand>},
    {"cutintoclusters", Guarded<CutIntoClustersCommand>},
    {"cutnone", Guarded<CutNoneCommand>},
    {"setclasscolours", Guarded<SetClassColours>},
    {"savememberships", Guarded<SaveMemberships>},
    {"savemergedsignatures", Guarded<SaveMergedSignatures>},
    {"setpaper", Guarded<SetPaper>},
    {"findleaf", Guarded<FindLeafCommand>},
    {"fitdrawingwidth", Guarded<FitDrawingWidthCommand>},
    {nullptr, nullptr},
};

namespace {

const char *CommandName(QguiCommandProc function)
{
    for (const QguiCommand *c = toolCommands; c->name; ++c)
        if (c->function == function) return c->name;
    return "command";
}

}  // namespace
