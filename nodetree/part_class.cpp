// The NodeTree part class: creation, parameters, moving and destruction of
// the view of a host part.
#include "nodetree/part_class.h"

#include <cstring>

#include "nodetree/events.h"
#include "nodetree/geometry.h"
#include "nodetree/guard.h"
#include "nodetree/keywords.h"
#include "nodetree/layout.h"
#include "nodetree/offscreen.h"
#include "nodetree/overview.h"
#include "nodetree/refresh.h"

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
    view->scaleX = view->scaleY = 1.0;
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
        const KeywordEntry *entry = LookupKeyword(list->keyword);
        if (entry != nullptr && entry->applied == nullptr) StoreKeywordValue(view, *entry, list->value);
    }
}

// Purpose: releases the view; the on-screen canvas stays with the frame.
// Accepts a half-built view (any member still null).
void NodeTreeDestroy(QguiPart *part)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    QErrReport *error = nullptr;
    if (view->popupMenu != nullptr) qgui_MenuPopupDestroy(view->popupMenu, view->part, &error);
    DeleteOffscreen(view);
    if (view->screenContext != nullptr) qgui_CanvasContextDelete(view->screenContext, &error);
    qerr_DeleteErrorReportEx(&error);
    ReleaseView(part, view);
}

// Passes a canvas failure on to *slot (when it is empty) under this entry's name.
void ReportCanvasFailure(QErrReport *error, QErrReport **slot)
{
    QErrReport *report = qerr_CreateErrorReport("qgui_NodeTreeCreate", 1, 2, error, "Error from CanvasCreate", 0);
    if (slot != nullptr && *slot == nullptr)
        *slot = report;
    else
        qerr_DeleteErrorReportEx(&report);
}

// Every field the destroy path reads is set (zeroed) before anything can
// fail; each failure goes to that one path.
void CreateView(QguiPart *part, QErrReport **slot)
{
    InternKeywords();
    NodeTreeView *view = NewNodeTreeView();
    if (view == nullptr) {
        ReportEntryFailure("qgui_NodeTreeCreate", slot, "Out of memory");
        return;
    }
    part->instance = view;
    view->part = part;
    ApplyCreationList(view, part->creationList);
    FlattenTree(view);
    qmsc_HeapFree(part->creationList);
    part->creationList = nullptr;
    QErrReport *error = nullptr;
    view->canvas = qgui_CanvasCreateComplexFrameDisplayed(part, 0, 0, 0, 0, &error);
    if (error != nullptr) {
        ReportCanvasFailure(error, slot);
        NodeTreeDestroy(part);
        return;
    }
    view->viewWidth = part->width;
    view->viewHeight = part->height;
    qgui_CanvasSetEventHandler(view->canvas, NodeTreeHandleEvent, view, &error);
    qerr_DeleteErrorReportEx(&error);
}

// Purpose: makes the view of a part that has just been realised.
// Results: the view in the part's instance slot, awaiting its first exposure;
// on a failure a report in *slot and no view.
void NodeTreeCreate(QguiPart *part, QErrReport **slot)
{
    if (!GuardEntry("qgui_NodeTreeCreate", slot, [&] { CreateView(part, slot); })) NodeTreeDestroy(part);
}

void GuardedDestroy(QguiPart *part)
{
    GuardEntry("qgui_NodeTreeDestroy", nullptr, [&] { NodeTreeDestroy(part); });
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
    const KeywordEntry *entry = LookupKeyword(pair.keyword);
    if (entry == nullptr) return;
    StoreKeywordValue(view, *entry, pair.value);
    AssignFlags(flags, entry);
    if (entry->applied != nullptr) entry->applied(view, pair.value);
}

void ApplyParameterList(QguiPart *part, QKeywordPair *list)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return;
    ParameterFlags flags;
    for (; list != nullptr && list->keyword != nullptr; ++list) ApplyParameter(view, flags, *list);
    if (flags.relayout) FlattenTree(view);
    if (view->awaitingFirstExposure || !flags.redraw) return;
    UpdateGeometry(view);
    RedrawView(view);
}

// Purpose: applies a keyword list. Reports nothing but a failure to finish it.
void NodeTreeSetParameters(QguiPart *part, QKeywordPair *list, QErrReport **slot)
{
    if (slot != nullptr) qerr_DeleteErrorReportEx(slot);
    GuardEntry("qgui_NodeTreeSetParameters", slot, [&] { ApplyParameterList(part, list); });
}

void MoveView(QguiPart *part, int x, int y, int width, int height)
{
    if (!qgui_PartIsValid(part) || ViewOfPart(part) == nullptr || part->nativeWindow == nullptr) return;
    if (x != part->x || y != part->y || width != part->width || height != part->height)
        MoveWindow(part->nativeWindow, x, y, width, height, 1);
    part->x = static_cast<int16_t>(x);
    part->y = static_cast<int16_t>(y);
    part->width = static_cast<int16_t>(width);
    part->height = static_cast<int16_t>(height);
}

// Purpose: moves and sizes the part's native window. Reports nothing but a
// failure to finish. The view's own size follows when the canvas reports it
// (resize event).
void NodeTreeMove(QguiPart *part, int x, int y, int width, int height, QErrReport **slot)
{
    if (slot != nullptr) qerr_DeleteErrorReportEx(slot);
    GuardEntry("qgui_NodeTreeMove", slot, [&] { MoveView(part, x, y, width, height); });
}

}  // namespace

const QguiPartClass NodeTreePartClass = {
    .kind = NodeTreePartKind,
    .create = NodeTreeCreate,          // slot 1
    .destroy = GuardedDestroy,         // slot 2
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
