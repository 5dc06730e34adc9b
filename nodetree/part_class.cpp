// The NodeTree part class: creation, parameters, moving and destruction of
// the view of a host part.
#include <cstring>

#include "nodetree/events.h"
#include "nodetree/geometry.h"
#include "nodetree/keywords.h"
#include "nodetree/layout.h"
#include "nodetree/nodetree.h"

namespace {

// A zeroed record with every default; null when the heap is exhausted.
NodeTreeView *NewNodeTreeView()
{
    auto *view = static_cast<NodeTreeView *>(qmsc_HeapMalloc(sizeof(NodeTreeView)));
    if (view == nullptr) return nullptr;
    std::memset(view, 0, sizeof *view);
    view->awaitingFirstExposure = 1;
    view->backgroundColour = {0, 0.9, 0.9, 0.9, 1.0};
    view->defaultNodeHeight = 24;
    view->vertSpacing = 15;
    view->horzSpacing = 200;
    view->drawingMargin = 20;
    view->textPadding = 4;
    view->fontName = "helvetica";
    view->fontSize = 10;
    view->iconGap = 5;
    view->scale = 1.0;
    SetOrigin(view, 0, 0);
    return view;
}

void ReleaseView(QguiPart *part, NodeTreeView *view)
{
    qmsc_HeapFree(view->items);
    qmsc_HeapFree(view);
    part->instance = nullptr;
}

// The creation list only stores values: no cursor, no flags, no drawing.
void ApplyCreationList(NodeTreeView *view, const QKeywordPair *list)
{
    for (; list != nullptr && list->keyword != nullptr; ++list) {
        int id = LookupKeyword(list->keyword);
        if (id == 0 || id == KeywordCursorIcon || id == KeywordPutNodeSelected) continue;
        StoreKeywordValue(view, id, list->value);
    }
}

// Purpose: makes the view of a part that has just been realised.
// Results: the view in the part's instance slot, awaiting its first exposure;
// on a canvas failure a report in *slot and no view.
void NodeTreeCreate(QguiPart *part, QErrReport **slot)
{
    InternKeywords();
    NodeTreeView *view = NewNodeTreeView();
    if (view == nullptr) return;
    part->instance = view;
    view->part = part;
    ApplyCreationList(view, part->creationList);
    FlattenTree(view);
    qmsc_HeapFree(part->creationList);
    part->creationList = nullptr;
    QErrReport *error = nullptr;
    view->canvas = qgui_CanvasCreateComplexFrameDisplayed(part, 0, 0, 0, 0, &error);
    if (error != nullptr) {
        QErrReport *report = qerr_CreateErrorReport("qgui_NodeTreeCreate", 1, 2, error, "Error from CanvasCreate", 0);
        if (slot != nullptr && *slot == nullptr)
            *slot = report;
        else
            qerr_DeleteErrorReportEx(&report);
        QErrReport *ignored = nullptr;
        if (view->offscreenContext != nullptr) qgui_CanvasContextDelete(view->offscreenContext, &ignored);
        if (view->offscreenCanvas != nullptr) qgui_CanvasDelete(view->offscreenCanvas, &ignored);
        qerr_DeleteErrorReportEx(&ignored);
        ReleaseView(part, view);
        return;
    }
    view->viewWidth = part->width;
    view->viewHeight = part->height;
    qgui_CanvasSetEventHandler(view->canvas, NodeTreeHandleEvent, view, &error);
    qerr_DeleteErrorReportEx(&error);
}

// Purpose: releases the view; the on-screen canvas stays with the frame.
void NodeTreeDestroy(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    QErrReport *error = nullptr;
    if (view->popupMenu != nullptr) qgui_MenuPopupDestroy(view->popupMenu, view->part, &error);
    if (view->offscreenContext != nullptr) qgui_CanvasContextDelete(view->offscreenContext, &error);
    if (view->offscreenCanvas != nullptr) qgui_CanvasDelete(view->offscreenCanvas, &error);
    if (view->screenContext != nullptr) qgui_CanvasContextDelete(view->screenContext, &error);
    qerr_DeleteErrorReportEx(&error);
    ReleaseView(part, view);
}

struct ParameterFlags {
    bool relayout = true;
    bool redraw = true;
};

// The last recognised keyword decides both flags (putnodeselected keeps them).
void AssignFlags(ParameterFlags &flags, const KeywordEntry *entry)
{
    if (entry->relayout != FlagKeeps) flags.relayout = entry->relayout == FlagSets;
    if (entry->redraw != FlagKeeps) flags.redraw = entry->redraw == FlagSets;
}

void ApplyParameter(NodeTreeView *view, ParameterFlags &flags, const QKeywordPair &pair)
{
    int id = LookupKeyword(pair.keyword);
    if (id == 0) return;
    StoreKeywordValue(view, id, pair.value);
    AssignFlags(flags, KeywordOfId(id));
    if (id == KeywordCursorIcon) {
        if (pair.value != 0)
            PushCustomCursor(view);
        else
            PopCursor(view);
    }
}

void Redraw(NodeTreeView *view)
{
    UpdateGeometry(view);
    ClearOffscreen(view, view->offscreenContext);
    LayoutAndRender(view);
    CopyToScreen(view, 0, 0, view->viewWidth, view->viewHeight);
    ShowVisibleRect(view->overviewPart, view->originX, view->originY, view->viewWidth, view->viewHeight);
}

// Purpose: applies a keyword list. Never reports an error.
void NodeTreeSetParameters(QguiPart *part, QKeywordPair *list, QErrReport **slot)
{
    if (slot != nullptr) qerr_DeleteErrorReportEx(slot);
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    ParameterFlags flags;
    for (; list != nullptr && list->keyword != nullptr; ++list) ApplyParameter(view, flags, *list);
    if (flags.relayout) FlattenTree(view);
    if (view->awaitingFirstExposure || !flags.redraw) return;
    Redraw(view);
}

// Purpose: moves and sizes the part's native window. Never reports an error.
// The view's own size follows when the canvas reports it (resize event).
void NodeTreeMove(QguiPart *part, int x, int y, int width, int height, QErrReport **slot)
{
    if (slot != nullptr) qerr_DeleteErrorReportEx(slot);
    if (!qgui_PartIsValid(part) || ViewOfPart(part) == nullptr || part->nativeWindow == nullptr) return;
    if (x != part->x || y != part->y || width != part->width || height != part->height)
        MoveWindow(part->nativeWindow, x, y, width, height, 1);
    part->x = static_cast<int16_t>(x);
    part->y = static_cast<int16_t>(y);
    part->width = static_cast<int16_t>(width);
    part->height = static_cast<int16_t>(height);
}

}  // namespace

const QguiPartClass NodeTreePartClass = {
    .kind = 16,
    .create = NodeTreeCreate,          // slot 1
    .destroy = NodeTreeDestroy,        // slot 2
    .slot3 = nullptr,
    .slot4 = nullptr,
    .slot5 = nullptr,
    .setParameters = NodeTreeSetParameters,  // slot 6
    .slot7 = nullptr,
    .slot8 = nullptr,
    .slot9 = nullptr,
    .slot10 = nullptr,
    .slot11 = nullptr,
    .move = NodeTreeMove,              // slot 12
    .slot13 = nullptr,
    .slot14 = nullptr,
};
