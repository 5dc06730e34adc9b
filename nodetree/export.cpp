// PostScript, EPS and annotation-layer export of a NodeTree view. Each export
// frames its output, switches the view's drawing target, runs the ordinary
// render pass once and closes the output; the drawing back-end does the rest.
//
// Files go through the host's replace-on-close service, so a failed export
// (a full disk) leaves the file as it was, and the window follows the same
// rules as every other writer for links, pipes and devices.
#include <cmath>

#include "nodetree/cursor.h"
#include "nodetree/export.h"
#include "nodetree/guard.h"
#include "nodetree/keywords.h"
#include "nodetree/refresh.h"
#include "nodetree/view.h"

namespace {
// Closes the stream, putting the file in place; a failure is reported in *slot.
void FinishExportFile(QFile *stream, const char *fileName, QErrReport **slot)
{
    QErrReport *closeReport = nullptr;
    if (qfio_Close(stream, &closeReport) == 0 && !closeReport) return;
    *slot = closeReport;
    qerr_Report(slot, "qgui_NodeTreeSave", 2, "Cannot save '%s'", fileName);
}

bool HasView(QguiPart *part, QErrReport **slot)
{
    if (ViewOfPart(part)) return true;
    qerr_Report(slot, "qgui_NodeTreeSave", 3, "The part has no tree view to save");
    return false;
}

// The primitives write world coordinates; a scrolled view has its visible
// area moved into the page box (nothing is written for the usual origin 0, 0).
void WriteScrollTranslation(NodeTreeView *view)
{
    if (view->originX != 0 || view->originY != 0)
        qfio_Fprintf(view->psStream, "%d %d translate \n", -view->originX, view->originY);
}

// The six fields an annotation export widens to the whole drawing.
struct SavedArea {
    int32_t viewWidth, viewHeight, originX, originY, cornerX, cornerY;
};

// What an export holds while its render pass runs. An allocation failing in
// the pass throws on past the export (to the command's guard); unwinding
// discards the half-written file, so the file named stays as it was, and
// gives the view back as it was: target flags off, area and cursor restored.
struct ExportScope {
    NodeTreeView *view;
    QFile *stream = nullptr;     // PostScript: owned until it is finished
    QAntLayer *layer = nullptr;  // annotation: owned, with view->annotationInfo, until closed
    bool busy = false;           // the busy cursor was pushed
    bool widened = false;        // saved holds the view's own area
    SavedArea saved{};
    ~ExportScope();
};

void RestoreArea(NodeTreeView *view, const SavedArea &saved);

ExportScope::~ExportScope()
{
    view->toPostScript = view->toAnnotation = 0;
    view->psStream = nullptr;
    qfio_Discard(stream);
    if (layer) qant_LayerDiscard(layer);
    else qant_AnnotationInfoDelete(view->annotationInfo);  // none, or one no layer took
    view->annotationInfo = nullptr;
    qant_CoordSysConversionFree(&view->coordConversion);
    if (widened) RestoreArea(view, saved);
    if (busy) GuardEntry("qgui_NodeTreeSave", nullptr, [this] { PopCursor(view); });
}

void SetBusy(ExportScope &scope)
{
    PushBusyCursor(scope.view);
    scope.busy = true;
}

void RenderToPostScript(NodeTreeView *view)
{
    view->toPostScript = 1;
    LayoutAndRender(view);
    view->toPostScript = 0;
}

// What one kind of PostScript file writes around the picture, on the open
// view->psStream.
struct PostScriptFraming {
    void (*open)(NodeTreeView *view);
    void (*close)(NodeTreeView *view);
};

// Room left free on every side of the printed picture, points.
constexpr int kPrintMargin = 36;

// Marks outside the view (a connection that runs on past its edge, a box
// half in view) stay off the page and out of the bounding box.
void ClipToView(NodeTreeView *view)
{
    qfio_Fprintf(view->psStream, "0 0 %d %d rectclip \n", view->viewWidth, view->viewHeight);
}

// A view that fits inside the page's margins is placed as it always was on
// Letter (centred on 288, 396, the halves of its size truncated) or centred
// on A4; a larger one is scaled down to fit, centred, its aspect kept.
void OpenPage(NodeTreeView *view)
{
    int paperWidth = 0, paperHeight = 0;
    qgui_PSPaperSize(view->paperSize, &paperWidth, &paperHeight);
    qgui_PSWritePostScriptHeaderFor(view->psStream, view->paperSize);
    qfio_Fprintf(view->psStream, "%%%%Package: ZEPHARI Nodetree Tool. \n");
    qgui_PSPrepareAPage(view->psStream);
    const int w = view->viewWidth, h = view->viewHeight;
    const double roomX = paperWidth - 2 * kPrintMargin, roomY = paperHeight - 2 * kPrintMargin;
    if (w <= roomX && h <= roomY) {
        int centreX = view->paperSize == QGUI_PAPER_A4 ? paperWidth / 2 : 288;
        qfio_Fprintf(view->psStream, "%d %d translate \n", centreX - w / 2, paperHeight / 2 - h / 2);
    } else {
        double scale = std::fmin(roomX / w, roomY / h);
        qfio_Fprintf(view->psStream, "%.3f %.3f translate %.6f %.6f scale \n", (paperWidth - scale * w) / 2,
                     (paperHeight - scale * h) / 2, scale, scale);
    }
    ClipToView(view);
}

void ClosePage(NodeTreeView *view)
{
    qfio_Fprintf(view->psStream, "/#copies 1 def \n");
    qfio_Fprintf(view->psStream, "showpage \n%%%%Trailer\n");
}

constexpr int kEpsMargin = 5;

// The bounding box is the view's size and the margin around it.
void OpenEncapsulated(NodeTreeView *view)
{
    // The picture is moved 5 points in from the corner: the box holds it and that margin all round.
    const QBbox page{0.0, 0.0, static_cast<double>(view->viewWidth + 2 * kEpsMargin),
                     static_cast<double>(view->viewHeight + 2 * kEpsMargin)};
    qeps_HeaderNoBind(view->psStream, "ZEPHARI Chart Tool", "ZEPHARI Chart Tool", &page, 1);
    qfio_Fprintf(view->psStream, "/epsFont /selectfont load def \n");
    qeps_Setup(view->psStream);
    qfio_Fprintf(view->psStream, "%d %d translate \n", kEpsMargin, kEpsMargin);
    ClipToView(view);
}

void CloseEncapsulated(NodeTreeView *view) { qeps_Trailer(view->psStream); }

const PostScriptFraming PageFraming = {
    .open = OpenPage,
    .close = ClosePage,
};

const PostScriptFraming EncapsulatedFraming = {
    .open = OpenEncapsulated,
    .close = CloseEncapsulated,
};

// Open, frame, render, close; a file that cannot be opened leaves the view,
// its flags and the cursor alone.
void SaveAsPostScript(QguiPart *part, const char *fileName, QErrReport **slot, const PostScriptFraming &framing)
{
    qerr_DeleteErrorReportEx(slot);
    if (!HasView(part, slot)) return;
    NodeTreeView *view = ViewOfPart(part);
    ExportScope scope{view};
    scope.stream = qfio_OpenReplacing(fileName, slot);
    if (!scope.stream) return;
    view->psStream = scope.stream;
    framing.open(view);
    WriteScrollTranslation(view);
    SetBusy(scope);
    RenderToPostScript(view);
    framing.close(view);
    view->psStream = nullptr;
    QFile *stream = scope.stream;
    scope.stream = nullptr;
    FinishExportFile(stream, fileName, slot);
}

void WidenToWholeDrawing(ExportScope &scope)
{
    NodeTreeView *view = scope.view;
    scope.saved = {view->viewWidth, view->viewHeight, view->originX, view->originY, view->cornerX, view->cornerY};
    scope.widened = true;
    view->viewWidth = view->extentWidth;
    view->viewHeight = view->extentHeight;
    view->originX = view->originY = 0;
    view->cornerX = view->extentWidth - 1;
    view->cornerY = view->extentHeight - 1;
}

void RestoreArea(NodeTreeView *view, const SavedArea &saved)
{
    view->viewWidth = saved.viewWidth;
    view->viewHeight = saved.viewHeight;
    view->originX = saved.originX;
    view->originY = saved.originY;
    view->cornerX = saved.cornerX;
    view->cornerY = saved.cornerY;
}

// Wraps the report in *local as the cause of an export report in *slot.
void ReportFailure(QErrReport **slot, QErrReport **local, int number, const char *message)
{
    QErrReport *cause = *local;
    *local = nullptr;
    QErrReport *report = qerr_CreateErrorReport("qgui_NodeTreeSave", number, 2, cause, message, 0);
    if (*slot) qerr_DeleteErrorReportEx(slot);  // the caller's slot was emptied on entry
    *slot = report;
}

// The page ends where the marks end, with the same margin on every side; a
// drawing without marks keeps the whole drawing's extent as its page. The
// page's edges are whole units out from the ink, so that the drawing keeps
// its whole coordinates (a line drawn at x renders as it does at x on the
// screen) and the page has a whole size, as a PDF page must. The layer's y
// runs up, from the drawing's height.
void FitPageToInk(NodeTreeView *view, QErrReport **err)
{
    const NodeTreeInk &ink = view->drawnInk;
    if (!ink.any) return;
    const double margin = NodeTreeLayerMargin, height = view->viewHeight;
    const double left = std::floor(ink.left), top = std::floor(ink.top);
    const double right = std::ceil(ink.right), bottom = std::ceil(ink.bottom);
    const QBbox page{left - margin, height - bottom - margin, right + margin, height - top + margin};
    qant_SetAntBoundingBox(view->annotationInfo, &page, err);
}

// Builds the layer's element chain through the render pass, wraps it in the
// group "Graph" and fits the page to what was drawn.
void RenderToAnnotation(NodeTreeView *view, QErrReport **err)
{
    view->drawnInk = NodeTreeInk{};
    view->toAnnotation = 1;
    LayoutAndRender(view);
    view->toAnnotation = 0;
    QAntElement *chain = view->annotationInfo->elements;
    qant_GroupElementSetValues(view->annotationInfo, nullptr, view->coordConversion, err, 1, "Graph", 2,
                               "GraphGroup", 39, chain, 0);
    FitPageToInk(view, err);
    qant_ComputeAntBoundingBox(view->annotationInfo, view->coordConversion, err);
}
// A fresh annotation information for the view, its fields cleared.
void BeginAnnotation(NodeTreeView *view, QErrReport **err)
{
    qant_Init(qint_GetInit(), err);
    view->annotationInfo = qant_AnnotationInfoCreate(qint_GetInit(), err);
    if (view->annotationInfo) view->annotationInfo->reserved1 = view->annotationInfo->reserved2 = 0;
}

// The layer "FILE(:Annotation)", its page the whole drawing until the render
// pass fits it; null (and a report in *err) when the file cannot be created.
QAntLayer *NewLayer(NodeTreeView *view, const char *fileName, QErrReport **err)
{
    char *layerName = qstr_Sprintf(nullptr, "%s(:Annotation)", err, fileName ? fileName : "");
    const QBbox whole{0.0, 0.0, static_cast<double>(view->extentWidth), static_cast<double>(view->extentHeight)};
    if (view->annotationInfo) qant_SetAntBoundingBox(view->annotationInfo, &whole, err);
    if (view->annotationInfo) view->annotationInfo->reserved3 = 0;
    QVgrColor *colour = qvgr_ColorCreate(err);
    if (colour) colour->red = colour->green = colour->blue = 255;
    qerr_DeleteErrorReportEx(err);  // only the layer's own failure decides
    QAntLayer *layer = qant_LayerNew(qint_GetInit(), InternedVectorGraphics(), layerName ? layerName : "",
                                     view->annotationInfo, colour, err);
    qmsc_HeapFree(layerName);
    qvgr_ColorFree(colour);
    if (!layer && !*err) qerr_Report(err, "qant_LayerNew", 1, "No layer was made for '%s'", fileName ? fileName : "");
    return layer;
}

// Renders into the scope's layer, writes and closes it (which deletes the
// annotation information); a write or close failure goes to *slot.
void WriteLayer(ExportScope &scope, QErrReport **slot)
{
    NodeTreeView *view = scope.view;
    LocalSlot err;
    view->coordConversion =
        qant_CoordSysConversionSetValues(nullptr, 1.0, 1.0, 1.0, 1.0, 0.0, 0.0, "points", "other", &err.report);
    RenderToAnnotation(view, &err.report);
    qerr_DeleteErrorReportEx(&err.report);
    if (qant_AnnotationWrite(scope.layer, &err.report) != 0 || err.report)
        ReportFailure(slot, &err.report, 2, "Error from qant_AnnotationWrite");
    view->annotationInfo->reserved3 = 0;
    QAntLayer *layer = scope.layer;
    scope.layer = nullptr;
    view->annotationInfo = nullptr;  // deleted with the layer
    qant_LayerClose(layer, &err.report);
    if (err.report && !*slot) ReportFailure(slot, &err.report, 3, "Error from qant_LayerClose");
}
}  // namespace

void NodeTreeSavePostScript(QguiPart *part, const char *fileName, QErrReport **slot)
{
    SaveAsPostScript(part, fileName, slot, PageFraming);
}

void NodeTreeSaveEncapsulated(QguiPart *part, const char *fileName, QErrReport **slot)
{
    SaveAsPostScript(part, fileName, slot, EncapsulatedFraming);
}

// A failure to write or close the layer is reported as well as one to create
// it: a full disk must not pass for a saved file. The view is widened to the
// whole drawing for the render pass and every exit puts it back.
void NodeTreeSaveAnnotation(QguiPart *part, const char *fileName, QErrReport **slot)
{
    qerr_DeleteErrorReportEx(slot);
    if (!HasView(part, slot)) return;
    NodeTreeView *view = ViewOfPart(part);
    ExportScope scope{view};
    LocalSlot err;
    BeginAnnotation(view, &err.report);
    WidenToWholeDrawing(scope);
    scope.layer = NewLayer(view, fileName, &err.report);
    if (!scope.layer) {
        ReportFailure(slot, &err.report, 1, "Error from qant_LayerNew");
        return;
    }
    SetBusy(scope);
    WriteLayer(scope, slot);
}
