// The NodeTree canvas event handler: exposure and resize, button presses and
// releases, double clicks, motion (hover, node drags, rectangle drags), the
// pointer leaving and re-entering during a drag, scroll bars, wheel and keys.
//
// AutoScroll dispatches pending events from inside a leave event, so this
// handler is re-entered for the same view; every step re-reads the view.
#include "nodetree/events.h"

#include "nodetree/autoscroll.h"
#include "nodetree/axis.h"
#include "nodetree/drag_feedback.h"
#include "nodetree/geometry.h"
#include "nodetree/guard.h"
#include "nodetree/highlight.h"
#include "nodetree/layout.h"
#include "nodetree/navigation.h"
#include "nodetree/overview.h"
#include "nodetree/refresh.h"

namespace {

struct Pointer {
    int wx, wy;    // world position
    int px, py;    // pixel position
    int button;    // low byte of the button word
    int modifier;  // 0 or 2, passed on to the drop callback
};

Pointer PointerOf(const NodeTreeView *view, const QguiEvent *event)
{
    return {PixelToWorldX(view, event->data[0]), PixelToWorldY(view, event->data[1]), event->data[0],
            event->data[1], event->data[2] & 0xff, (event->data[2] >> 8) & 2};
}

// The first exposure makes the screen context and draws; later ones only copy.
void OnExpose(NodeTreeView *view)
{
    if (!view->awaitingFirstExposure) {
        ShowOffscreen(view);
        return;
    }
    QErrReport *error = nullptr;
    view->screenContext = qgui_CanvasContextCreate(view->canvas, &error);
    qerr_DeleteErrorReportEx(&error);
    view->awaitingFirstExposure = 0;
    ResizeView(view);
}

// The feedback comes back only where a leave took it off: the toolkit may
// report an enter for a pointer it never saw leave (a press made before
// the canvas knew where the pointer was), and toggling then would invert
// the feedback still on the screen.
void OnEnter(NodeTreeView *view)
{
    bool wasScrolling = view->autoScrolling != 0;
    view->autoScrolling = 0;
    if (!view->buttonDown || !wasScrolling) return;
    dragOffsetX = dragOffsetY = 0;
    ToggleDragFeedback(view);
}

void OnLeave(NodeTreeView *view, const Pointer &p)
{
    if (!view->buttonDown || view->autoScrolling) return;
    view->autoScrolling = 1;
    ToggleDragFeedback(view);  // removes it while the view scrolls
    AutoScroll(view->part, p.wx, p.wy);
}

// A press outside the overview's rectangle first brings the rectangle
// (centred) to the pointer; either way the rectangle then follows a drag.
void OnPress(NodeTreeView *view, const Pointer &p)
{
    ClearFoundLeaf(view);
    if (p.button == 1 && view->isOverview) {
        if (view->visibleRect.width <= 0) return;
        if (!InsideVisibleRect(view, p.px, p.py)) CentreVisibleRect(view, p.wx, p.wy);
        StartRectDrag(view, p.px, p.py);
    } else if (p.button == 1 && NearCutLine(view, p.wx)) {
        view->draggingCut = 1;  // the cut line is not a node: no selection, no node drag
    } else if (p.button == 1) {
        view->pressedItem = HitTest(view, p.wx, p.wy);
        if (view->buttonDownCallback != nullptr)
            view->buttonDownCallback(view->part, NodeOfItem(view, view->pressedItem), view->callbackData);
        view->buttonDown = 1;
        view->anchorX = p.wx;
        view->anchorY = p.wy;
        ToggleDragFeedback(view);
    } else if (p.button == 3 && !view->isOverview && view->getNodeMenu != nullptr) {
        PostPopupMenu(view, p.wx, p.wy);
    }
}

void OnRelease(NodeTreeView *view, const Pointer &p)
{
    if (view->draggingCut) {
        view->draggingCut = 0;
        return;
    }
    int target = HitTest(view, p.wx, p.wy);
    if (view->buttonDown) {
        ToggleDragFeedback(view);
        view->buttonDown = 0;
        if (view->dropCallback != nullptr && view->pressedItem != target) {
            view->dropCallback(view->part, NodeOfItem(view, view->pressedItem), NodeOfItem(view, target),
                               p.modifier, view->callbackData);
            LayoutAndRender(view);
        }
    }
    if (view->buttonUpCallback != nullptr)
        view->buttonUpCallback(view->part, NodeOfItem(view, target), view->callbackData);
    view->pressedItem = 0;
    view->draggingRect = 0;
    view->autoScrolling = 0;
    dragOffsetX = dragOffsetY = 0;
}

void OnDoubleClick(NodeTreeView *view, const Pointer &p)
{
    if (view->doubleClickCallback != nullptr)
        view->doubleClickCallback(view->part, NodeOfItem(view, HitTest(view, p.wx, p.wy)), view->callbackData);
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

void UpdateHover(NodeTreeView *view, int wx, int wy)
{
    int h = HitTest(view, wx, wy);
    if (h == view->hoveredItem) return;
    if (view->hoveredItem != 0) {
        UnhighlightItem(view, view->hoveredItem);
        view->hoveredItem = 0;
    }
    if (h != 0) {
        HighlightItem(view, h);
        view->hoveredItem = h;
    }
}

void OnMotion(NodeTreeView *view, Pointer p)
{
    if (view->motionCallback != nullptr) view->motionCallback(view->part, p.wx, p.wy, view->callbackData);
    if (view->draggingRect) {
        DragVisibleRect(view, p.px, p.py);
        return;
    }
    if (view->draggingCut) {
        if (view->cutMoveCallback != nullptr) view->cutMoveCallback(view->part, p.wx, p.wy, view->callbackData);
        return;
    }
    if (view->buttonDown && !view->autoScrolling) {
        p.wx = Clamp(p.wx, 0, view->extentWidth);
        p.wy = Clamp(p.wy, 0, view->extentHeight);
        ToggleDragFeedback(view);
        dragOffsetX = p.wx - view->anchorX;
        dragOffsetY = p.wy - view->anchorY;
        ToggleDragFeedback(view);
    }
    UpdateHover(view, p.wx, p.wy);
}

}  // namespace

void PostPopupMenu(NodeTreeView *view, int wx, int wy)
{
    QErrReport *error = nullptr;
    if (view->popupMenu == nullptr) {
        const char *name = nullptr;
        void *owner = view->getNodeMenu(nullptr, view->callbackData, &name);
        QguiMenu *menu = qgui_FindMenu(static_cast<QguiScript *>(owner), name);
        if (menu != nullptr)
            view->popupMenu = qgui_MenuPopupCreate(menu, view->part->nativeWindow, view->callbackData, &error);
        if (view->popupMenu != nullptr && view->getNodeMenuPostCb != nullptr)
            qgui_MenuAddPostCallback(view->popupMenu, view->getNodeMenuPostCb, view->callbackData, &error);
    }
    // A failed lookup leaves no menu; the next right press tries again.
    if (view->popupMenu != nullptr) qgui_PopupMenuPost(view->popupMenu, wx - view->originX, wy - view->originY, &error);
    qerr_DeleteErrorReportEx(&error);
}

namespace {

void DispatchEvent(NodeTreeView *view, const QguiEvent *event)
{
    switch (event->kind) {
    case QGUI_EVENT_EXPOSE: OnExpose(view); break;
    case QGUI_EVENT_RESIZE: ResizeView(view); break;
    case QGUI_EVENT_ENTER: OnEnter(view); break;
    case QGUI_EVENT_LEAVE: OnLeave(view, PointerOf(view, event)); break;
    case QGUI_EVENT_PRESS: OnPress(view, PointerOf(view, event)); break;
    case QGUI_EVENT_RELEASE: OnRelease(view, PointerOf(view, event)); break;
    case QGUI_EVENT_DOUBLE_CLICK: OnDoubleClick(view, PointerOf(view, event)); break;
    case QGUI_EVENT_MOTION: OnMotion(view, PointerOf(view, event)); break;
    case QGUI_EVENT_SCROLL: ScrollViewTo(view->part, event->data[1], event->data[2]); break;
    case QGUI_EVENT_WHEEL: OnWheel(view, event); break;
    case QGUI_EVENT_KEY: OnKey(view, event->data[0], event->data[1]); break;
    default: break;  // 107, 108 and unknown kinds
    }
}

}  // namespace

void NodeTreeHandleEvent(QguiCanvas *, const QguiEvent *event, void *data)
{
    auto *view = static_cast<NodeTreeView *>(data);
    if (view == nullptr || event == nullptr) return;
    GuardEntry("qgui_NodeTreeEvent", nullptr, [&] { DispatchEvent(view, event); });
}
