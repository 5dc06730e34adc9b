// Pointer events through the real toolkit: hover highlight, drag feedback,
// drops, rectangle drags, double clicks, scrolling and the pop-up menu.
#include "frame_fixture.h"
#include "nodetree/geometry.h"
#include "nodetree/layout.h"
#include "nodetree/drag_feedback.h"
#include "nodetree/render.h"

namespace {

// Drives both views of one small tree and checks the callbacks, the view state and the pixels.
// Items are numbered from 1 in drawing order: the root is 1, a is 2 and b is 3. Item 0 means no
// node.
class Events : public NodeTreeFrame {
protected:
    // Root over two leaves; all pointer callbacks set.
    void SetUp() override
    {
        NodeTreeFrame::SetUp();
        root = tree.Fan(2);
        a = root->firstChild;
        b = a->nextSibling;
        ShowTree(root);
        Set(detail, {{"buttondowncallback", QGUI_WORD(TestButtonDown)},
                     {"buttonupcallback", QGUI_WORD(TestButtonUp)},
                     {"doubleclickcallback", QGUI_WORD(TestDoubleClick)},
                     {"motioncallback", QGUI_WORD(TestMotion)},
                     {"dropcallback", QGUI_WORD(TestDrop)}});
        // Works off pending toolkit events first, so that drawing caused by the setup does not mix
        // with what a test measures.
        qgut_ProcessEvents();
    }
    // Pixel inside the box of item (detail view at origin 0, 0).
    std::vector<uint32_t> Snapshot(QguiPart *part)
    {
        std::vector<uint32_t> pixels;
        NodeTreeView *view = ViewOfPart(part);
        for (int y = 0; y < view->viewHeight; ++y)
            for (int x = 0; x < view->viewWidth; ++x) pixels.push_back(ScreenPixel(part, x, y));
        return pixels;
    }
    // A point just inside the left edge of an item. It is valid as a view position while the
    // origin is 0, 0; after scrolling the origin has to be subtracted.
    int X(int item) { return Detail()->items[item].x + 3; }
    int Y(int item) { return Detail()->items[item].y; }
    TestNode *root = nullptr, *a = nullptr, *b = nullptr;
};

TEST_F(Events, HoverHighlightIsDrawnAndRemovedByCopyingBack)
{
    // The offscreen canvas holds the clean drawing. Highlights and drag feedback go to the screen
    // alone, so a difference of 0 means that no such marks are left.
    ASSERT_EQ(ScreenDiffersFromOffscreen(detail), 0);
    Deliver(detail, QGUI_EVENT_MOTION, X(2), Y(2), 0);
    EXPECT_EQ(Detail()->hoveredItem, 2);
    EXPECT_EQ(calls.motion, 1);
    EXPECT_EQ(calls.motionX, X(2));
    int highlighted = ScreenDiffersFromOffscreen(detail);
    EXPECT_GT(highlighted, 0);
    // Two pixels left of the item's edge lies the highlight frame. Red sits in bits 16 to 23 and
    // green in bits 8 to 15 of the pixel.
    uint32_t frame = ScreenPixel(detail, Detail()->items[2].x - 2, Y(2));
    EXPECT_GT((frame >> 16) & 0xff, 200u);  // red
    EXPECT_LT((frame >> 8) & 0xff, 60u);
    Deliver(detail, QGUI_EVENT_MOTION, X(2) + 1, Y(2), 0);  // within the same node: nothing drawn
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), highlighted);
    Deliver(detail, QGUI_EVENT_MOTION, X(3), Y(3), 0);  // to the next node
    EXPECT_EQ(Detail()->hoveredItem, 3);
    Deliver(detail, QGUI_EVENT_MOTION, 5, 5, 0);  // empty space
    EXPECT_EQ(Detail()->hoveredItem, 0);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
}

TEST_F(Events, DragFeedbackDrawnTwiceLeavesTheScreenAsItWas)
{
    // Selects two nodes and redraws both views before the snapshots, so that the selection itself
    // is not counted as a change.
    a->selected = root->selected = true;
    RebuildAndRedraw(detail);
    RebuildAndRedraw(overview);
    qgut_ProcessEvents();
    std::vector<uint32_t> detailBefore = Snapshot(detail), overviewBefore = Snapshot(overview);
    dragOffsetX = 17;
    dragOffsetY = 9;
    // The same call draws and erases the feedback. The second call must see the same offsets, or
    // it would not hit the pixels of the first.
    ToggleDragFeedback(Detail());
    EXPECT_NE(Snapshot(detail), detailBefore);
    EXPECT_NE(Snapshot(overview), overviewBefore);
    ToggleDragFeedback(Detail());
    EXPECT_EQ(Snapshot(detail), detailBefore);
    EXPECT_EQ(Snapshot(overview), overviewBefore);
    // The offsets are globals shared by all views, so they are cleared here for the tests that
    // follow.
    dragOffsetX = dragOffsetY = 0;
}

TEST_F(Events, NodeDragMovesTheFeedbackAndDropsOnAnotherNode)
{
    a->selected = true;
    RebuildAndRedraw(detail);
    Deliver(detail, QGUI_EVENT_PRESS, X(2), Y(2), 1);
    EXPECT_EQ(calls.buttonDown, 1);
    EXPECT_EQ(calls.lastNode, a);
    EXPECT_EQ(Detail()->pressedItem, 2);
    // The offset is the distance from the point of the press, here 10 across and 20 down.
    Deliver(detail, QGUI_EVENT_MOTION, X(2) + 10, Y(2) + 20, 1);
    EXPECT_EQ(dragOffsetX, 10);
    EXPECT_EQ(dragOffsetY, 20);
    EXPECT_GT(ScreenDiffersFromOffscreen(detail), 0);
    // The last argument holds the button in the low byte and the modifier in the next one: 1 | (2
    // << 8) arrives as button 1 with modifier 2.
    Deliver(detail, QGUI_EVENT_RELEASE, X(3), Y(3), 1 | (2 << 8));
    EXPECT_EQ(calls.drop, 1);
    EXPECT_EQ(calls.dropDragged, a);
    EXPECT_EQ(calls.dropTarget, b);
    EXPECT_EQ(calls.dropModifier, 2);
    EXPECT_EQ(calls.buttonUp, 1);
    EXPECT_EQ(calls.lastNode, b);
    EXPECT_EQ(Detail()->buttonDown, 0);
    // The release also clears the offset, so the next drag starts from zero.
    EXPECT_EQ(dragOffsetX, 0);
}

TEST_F(Events, PressOnEmptySpaceThenReleaseOverANodeDropsNothingOnIt)
{
    // A press on empty space still calls the client, with a null node. The release then reports a
    // drop whose dragged node is null, although it ends over a.
    Deliver(detail, QGUI_EVENT_PRESS, 5, 5, 1);
    EXPECT_EQ(calls.buttonDown, 1);
    EXPECT_EQ(calls.lastNode, nullptr);
    EXPECT_EQ(Detail()->buttonDown, 1);
    Deliver(detail, QGUI_EVENT_RELEASE, X(2), Y(2), 1);
    EXPECT_EQ(calls.drop, 1);
    EXPECT_EQ(calls.dropDragged, nullptr);
    EXPECT_EQ(calls.dropTarget, a);
    EXPECT_EQ(calls.dropModifier, 0);
}

TEST_F(Events, ReleaseOverThePressedNodeDropsNothingButAlwaysCallsButtonUp)
{
    Deliver(detail, QGUI_EVENT_PRESS, X(2), Y(2), 1);
    Deliver(detail, QGUI_EVENT_RELEASE, X(2) + 1, Y(2), 1);
    EXPECT_EQ(calls.drop, 0);
    EXPECT_EQ(calls.buttonUp, 1);
    // There was no press of button 2, yet the client still hears about the release, with the node
    // under the pointer.
    Deliver(detail, QGUI_EVENT_RELEASE, X(3), Y(3), 2);  // button 2, no drag
    EXPECT_EQ(calls.drop, 0);
    EXPECT_EQ(calls.buttonUp, 2);
    EXPECT_EQ(calls.lastNode, b);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
}

TEST_F(Events, DoubleClickReportsTheNodeUnderThePointer)
{
    Deliver(detail, QGUI_EVENT_DOUBLE_CLICK, X(3), Y(3), 1);
    EXPECT_EQ(calls.doubleClick, 1);
    EXPECT_EQ(calls.lastNode, b);
    Deliver(detail, 107, X(3), Y(3), 1);  // ignored kinds
    Deliver(detail, 999, X(3), Y(3), 1);
    EXPECT_EQ(calls.doubleClick, 1);
}

TEST_F(Events, RealInputReachesTheHandler)
{
    // This input goes through the toolkit's queue, unlike Deliver, so the events must be processed
    // before the counters are read.
    qgut_CanvasSendInput(Canvas(detail), QGUI_EVENT_PRESS, X(2), Y(2), 1);
    qgut_CanvasSendInput(Canvas(detail), QGUI_EVENT_RELEASE, X(3), Y(3), 1);
    qgut_ProcessEvents();
    EXPECT_EQ(calls.buttonDown, 1);
    EXPECT_EQ(calls.drop, 1);
    EXPECT_EQ(calls.dropDragged, a);
    EXPECT_EQ(calls.dropTarget, b);
}

TEST_F(Events, LeavingAndReenteringDuringANodeDrag)
{
    Deliver(detail, QGUI_EVENT_PRESS, X(2), Y(2), 1);
    Deliver(detail, QGUI_EVENT_MOTION, X(2) + 5, Y(2) + 5, 1);
    EXPECT_EQ(dragOffsetX, 5);
    // Leaving with the button held switches the view to automatic scrolling.
    Deliver(detail, QGUI_EVENT_LEAVE, 200, 250, 1);  // inside the drawing's reach: no scrolling needed
    EXPECT_EQ(Detail()->autoScrolling, 1);
    // The pointer moved 50 pixels across, but the offset keeps its old value of 5 while the view
    // is in this mode.
    Deliver(detail, QGUI_EVENT_MOTION, X(2) + 50, Y(2), 1);  // no feedback while scrolling
    EXPECT_EQ(dragOffsetX, 5);
    // Coming back ends the scrolling and resets the offset.
    Deliver(detail, QGUI_EVENT_ENTER, 0, 0, 0);
    EXPECT_EQ(Detail()->autoScrolling, 0);
    EXPECT_EQ(dragOffsetX, 0);
    Deliver(detail, QGUI_EVENT_RELEASE, X(2), Y(2), 1);
    Deliver(detail, QGUI_EVENT_MOTION, 5, 5, 0);  // away from any node: no hover left
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
}

int menuCalls = 0;
QguiScript *menuScript = nullptr;
void *MenuSource(void *node, void *, const char **name)
{
    ++menuCalls;
    // The menu is requested for the whole view, so the node is null even when the press lies on an
    // item.
    EXPECT_EQ(node, nullptr);
    *name = "nodemenu";
    return menuScript;
}

TEST_F(Events, PopupMenuIsMadeOnceAndPostedAtEveryRightPress)
{
    menuCalls = 0;
    menuScript = script;
    Deliver(detail, QGUI_EVENT_PRESS, X(2), Y(2), 3);  // no getnodemenu yet: nothing
    EXPECT_EQ(Detail()->popupMenu, nullptr);
    Set(detail, {{"getnodemenu", QGUI_WORD(MenuSource)}});
    Deliver(detail, QGUI_EVENT_PRESS, X(2), Y(2), 3);
    QguiPopupMenu *menu = Detail()->popupMenu;
    EXPECT_NE(menu, nullptr);
    // A second press at another place reuses the stored menu; the client is asked for it once.
    Deliver(detail, QGUI_EVENT_PRESS, 30, 40, 3);
    EXPECT_EQ(Detail()->popupMenu, menu);
    EXPECT_EQ(menuCalls, 1);
    // Right presses go to the menu and do not reach the client's button callback, not even the
    // first one, which had no menu to show.
    EXPECT_EQ(calls.buttonDown, 0);
    Deliver(overview, QGUI_EVENT_PRESS, 3, 3, 3);  // an overview has no menu
    EXPECT_EQ(Overview()->popupMenu, nullptr);
    qgut_ProcessEvents();
}

TEST_F(Events, ScrollEventsMoveTheViewAndTheOverviewRectangle)
{
    // A scroll event carries the new origin in its last two arguments: 30 across and 12 down.
    Deliver(detail, QGUI_EVENT_SCROLL, 0, 30, 12);
    EXPECT_EQ(Detail()->originX, 30);
    EXPECT_EQ(Detail()->originY, 12);
    // The overview marks the part that the detail view shows, so its rectangle must follow the
    // origin in the same drawing units.
    EXPECT_EQ(Overview()->visibleRect.x, 30);
    EXPECT_EQ(Overview()->visibleRect.y, 12);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
    // The screen now shows the drawing shifted: item 2's left bevel moved 30 pixels left.
    int x = Detail()->items[2].x;
    // A view position is the drawing position minus the origin, so the item's left edge at x is
    // now found at x - 30.
    EXPECT_EQ(ScreenPixel(detail, x - 30, Y(2) - 12), OffscreenPixel(detail, x - 30, Y(2) - 12));
    Deliver(detail, QGUI_EVENT_SCROLL, 0, 0, 0);
    EXPECT_EQ(Detail()->originX, 0);
}

TEST_F(Events, ResizeRecreatesTheOffscreenCanvasAtTheNewSize)
{
    qgut_FrameResize(frame, 700, 350);
    qgut_ProcessEvents();
    // The event carries no size, so the handler has to take it from the part.
    Deliver(detail, QGUI_EVENT_RESIZE, 0, 0, 0);
    int w = 0, h = 0;
    QErrReport *error = nullptr;
    // Asks the canvas itself, which shows that it was really made anew and that not just the
    // stored sizes changed.
    qgui_CanvasGetDimensions(Detail()->offscreenCanvas, &w, &h, &error);
    EXPECT_EQ(w, Detail()->viewWidth);
    EXPECT_EQ(h, Detail()->viewHeight);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
}

}  // namespace
