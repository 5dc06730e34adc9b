/*
 * canvas_test.cpp: canvas events from real Qt input, scroll bars, exact
 * copies, rotation, the invert mode, dashes, fonts and extents, cursors,
 * icons and pop-up menus.
 */
#include "orvui_support.h"

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

using namespace orvui_test;

namespace {

// The canvas covers the whole 200 x 150 frame and is anchored on all four sides, so resizing the
// frame resizes the canvas with it. The item "two" sits one level down in a submenu on purpose:
// the pop-up test triggers it to show that nested items are wired as well.
const char kScript[] = R"qsl(
frame f {
    size 200 150
    canvas c at 0 0 size 200 150 anchor left right top bottom
}
menu pop {
    item one "One" { call alpha "one" }
    menu sub "Sub" { item two "Two" { call beta "two" } }
}
)qsl";

// One log shared by the event handlers and the tests. It is returned by reference, so clear() and
// push_back() act on the same vector. It lives for the whole process and keeps its contents from
// test to test until somebody clears it.
std::vector<QguiEvent> &Events() {
    static std::vector<QguiEvent> events;
    return events;
}

// Stores a copy of the event, so the log does not depend on the pointer after the handler has
// returned.
void RecordEvent(QguiCanvas *, const QguiEvent *event, void *) { Events().push_back(*event); }

// Every test gets a freshly parsed script with its frame shown and an empty event log. A failed
// ASSERT in SetUp makes GoogleTest skip the test body, so the bodies can use frame and canvas
// without checking them.
struct CanvasFixture : ::testing::Test {
    QguiScript *script = nullptr;
    QguiFrame *frame = nullptr;
    QguiCanvas *canvas = nullptr;
    void SetUp() override {
        std::string error;
        script = Parse("canvas.qsl", kScript, &error);
        ASSERT_NE(script, nullptr) << error;
        frame = qgui_PartFind(script, "f");
        qgui_FrameDisplay(frame, nullptr);
        canvas = qgut_PartCanvas(qgui_FrameFindPart(frame, "c"));
        ASSERT_NE(canvas, nullptr);
        // The handler goes in before the events are processed, so that the first expose is caught
        // by it.
        qgui_CanvasSetEventHandler(canvas, RecordEvent, nullptr, nullptr);
        // Drops what an earlier test left in the shared log, so that firstEvents holds this
        // frame's events alone.
        Events().clear();
        qgut_ProcessEvents();
        // The start-up events are set aside and the log emptied again; a test body then sees just
        // what it caused itself.
        firstEvents = Events();
        Events().clear();
    }
    std::vector<QguiEvent> firstEvents; /* what showing the frame delivered */
    void TearDown() override { qgui_ParseResultFree(script, nullptr); }
    // The part's native window is an outer widget that also holds the scroll bars. Input has to go
    // to its child named "canvas", whose coordinates are the ones the events report.
    QWidget *Widget() { return static_cast<QWidget *>(qgui_FrameFindPart(frame, "c")->nativeWindow)->findChild<QWidget *>("canvas"); }
};

std::vector<int> Kinds() {
    std::vector<int> kinds;
    for (auto &e : Events()) kinds.push_back(e.kind);
    return kinds;
}

long CountOf(int kind) {
    std::vector<int> kinds = Kinds();
    return std::count(kinds.begin(), kinds.end(), kind);
}

TEST_F(CanvasFixture, FirstExposureOnceThenResize) {
    ASSERT_FALSE(firstEvents.empty());
    EXPECT_EQ(firstEvents[0].kind, QGUI_EVENT_EXPOSE);
    // A second expose while the frame is being shown would also fail here, not just a missing one.
    EXPECT_EQ(std::count_if(firstEvents.begin(), firstEvents.end(), [](auto &e) { return e.kind == QGUI_EVENT_EXPOSE; }), 1);
    qgut_FrameResize(frame, 320, 260);
    qgut_ProcessEvents();
    // Compares the whole list: one resize, and no further expose along with it.
    EXPECT_EQ(Kinds(), std::vector<int>{QGUI_EVENT_RESIZE});
    int w = 0, h = 0;
    qgui_CanvasGetDimensions(canvas, &w, &h, nullptr);
    EXPECT_EQ(w, Widget()->width());
    EXPECT_EQ(h, Widget()->height());
    // The canvas was 200 wide; with left and right both anchored it must have grown with the
    // frame.
    EXPECT_GT(w, 200);
}

/* Real Qt input; a double click under X is press, release, double click,
 * release (Qt's helper first moves the pointer there, as a hand would). */
TEST_F(CanvasFixture, PointerEventsCarryPositionAndButton) {
    qgut_CanvasSendInput(canvas, QGUI_EVENT_MOTION, 10, 20, 0);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_PRESS, 11, 21, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_RELEASE, 12, 22, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_PRESS, 30, 40, 3);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_RELEASE, 30, 40, 3);
    // This single request produces the last five of the ten expected events: motion, press,
    // release, double click, release.
    qgut_CanvasSendInput(canvas, QGUI_EVENT_DOUBLE_CLICK, 50, 60, 1);
    qgut_ProcessEvents();
    std::vector<std::array<int, 4>> got;
    // Enter and leave are left out of the comparison, which is about position and button only.
    for (auto &e : Events())
        if (e.kind != QGUI_EVENT_ENTER && e.kind != QGUI_EVENT_LEAVE) got.push_back({e.kind, e.data[0], e.data[1], e.data[2]});
    std::vector<std::array<int, 4>> want = {
        {QGUI_EVENT_MOTION, 10, 20, 0},      {QGUI_EVENT_PRESS, 11, 21, 1},         {QGUI_EVENT_RELEASE, 12, 22, 1},
        {QGUI_EVENT_PRESS, 30, 40, 3},       {QGUI_EVENT_RELEASE, 30, 40, 3},       {QGUI_EVENT_MOTION, 50, 60, 0},
        {QGUI_EVENT_PRESS, 50, 60, 1},
        {QGUI_EVENT_RELEASE, 50, 60, 1},     {QGUI_EVENT_DOUBLE_CLICK, 50, 60, 1},  {QGUI_EVENT_RELEASE, 50, 60, 1},
    };
    EXPECT_EQ(got, want);
}

// The third data word holds the button in its low byte and the modifiers above it, Shift as 1 and
// Control as 2. Control with the left button is therefore 2 * 256 + 1 = 0x201, and Shift with it
// 0x101. The motion in between carries the held button without modifiers, so 1.
TEST_F(CanvasFixture, ModifiersAndHeldButtonInTheButtonWord) {
    QTest::mousePress(Widget(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseMove(Widget(), QPoint(8, 9));
    QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::ShiftModifier, QPoint(8, 9));
    qgut_ProcessEvents();
    std::vector<std::array<int, 2>> got;
    // The comparison relies on the numeric order of the event kinds: motion and release must not
    // be numbered below press, or they would drop out of the list.
    for (auto &e : Events())
        if (e.kind >= QGUI_EVENT_PRESS) got.push_back({e.kind, e.data[2]});
    EXPECT_EQ(got, (std::vector<std::array<int, 2>>{{QGUI_EVENT_PRESS, 0x201}, {QGUI_EVENT_MOTION, 1}, {QGUI_EVENT_RELEASE, 0x101}}));
}

/* While a button is held the pointer leaving and coming back is reported at once. */
TEST_F(CanvasFixture, LeaveAndEnterDuringADrag) {
    QTest::mousePress(Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A drag move has no button that changed, hence NoButton, but the left button in the held set.
    // The move is built by hand because it needs that held state together with a position outside
    // the widget, x = -10.
    QMouseEvent out(QEvent::MouseMove, QPointF(-10, 5), Widget()->mapToGlobal(QPointF(-10, 5)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the log can be read without running the event loop.
    QApplication::sendEvent(Widget(), &out);
    QMouseEvent back(QEvent::MouseMove, QPointF(6, 5), Widget()->mapToGlobal(QPointF(6, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Widget(), &back);
    std::vector<int> kinds;
    for (auto &e : Events())
        if (e.kind == QGUI_EVENT_ENTER || e.kind == QGUI_EVENT_LEAVE || e.kind == QGUI_EVENT_MOTION) kinds.push_back(e.kind);
    // The crossing is reported before the motion that caused it, in both directions.
    EXPECT_EQ(kinds, (std::vector<int>{QGUI_EVENT_LEAVE, QGUI_EVENT_MOTION, QGUI_EVENT_ENTER, QGUI_EVENT_MOTION}));
    // Ends the first drag, so that the second one below starts with no button held.
    QTest::mouseRelease(Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(6, 5));
    Events().clear(); /* the same through the testing API's real input */
    qgut_CanvasSendInput(canvas, QGUI_EVENT_PRESS, 5, 5, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_MOTION, -10, 5, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_MOTION, 7, 5, 1);
    qgut_CanvasSendInput(canvas, QGUI_EVENT_RELEASE, 7, 5, 1);
    /* Leave and enter carry the pointer's position: outside the canvas for the leave. */
    std::vector<std::array<int, 4>> got;
    // Nothing is filtered here: four inputs must give exactly these six events. Leave and enter
    // have 0 in the button word although the button is held, while the motions carry 1.
    for (auto &e : Events()) got.push_back({e.kind, e.data[0], e.data[1], e.data[2]});
    EXPECT_EQ(got, (std::vector<std::array<int, 4>>{{QGUI_EVENT_PRESS, 5, 5, 1},
                                                    {QGUI_EVENT_LEAVE, -10, 5, 0},
                                                    {QGUI_EVENT_MOTION, -10, 5, 1},
                                                    {QGUI_EVENT_ENTER, 7, 5, 0},
                                                    {QGUI_EVENT_MOTION, 7, 5, 1},
                                                    {QGUI_EVENT_RELEASE, 7, 5, 1}}));
}

/* Wheel distances arrive in pixels with the axis and the modifiers; a
 * touchpad's pixel distances pass unchanged, a notch becomes the desktop's
 * lines of 20 pixels. */
TEST_F(CanvasFixture, WheelEventsCarryPixelsAxisAndModifiers) {
    // Read from the desktop instead of fixed, since the setting varies; with 3 lines a notch is 60
    // pixels and half a notch 30.
    int notch = QApplication::wheelScrollLines() * 20;
    struct Case {
        const char *name;
        QPoint pixels, angle;
        Qt::KeyboardModifiers mods;
        std::vector<std::array<int, 4>> want; /* axis, modifier bits, distance, x */
    };
    // Qt counts 120 angle units to a notch, so 60 is half of one. The first three cases have no
    // pixel distance and go by the angle; the last has only pixels. Moving on both axes at once
    // gives two events, the vertical one first.
    const std::vector<Case> cases = {
        {"one notch away", {}, {0, 120}, Qt::NoModifier, {{QGUI_WHEEL_VERTICAL, 0, notch, 30}}},
        {"one notch back with Shift", {}, {0, -120}, Qt::ShiftModifier, {{QGUI_WHEEL_VERTICAL, 1, -notch, 30}}},
        {"half a notch with Control", {}, {0, 60}, Qt::ControlModifier, {{QGUI_WHEEL_VERTICAL, 2, notch / 2, 30}}},
        {"touchpad both ways", {-7, 3}, {0, 0}, Qt::NoModifier,
         {{QGUI_WHEEL_VERTICAL, 0, 3, 30}, {QGUI_WHEEL_HORIZONTAL, 0, -7, 30}}},
    };
    for (const Case &c : cases) {
        Events().clear();
        QWheelEvent wheel(QPointF(30, 40), Widget()->mapToGlobal(QPointF(30, 40)), c.pixels, c.angle, Qt::NoButton,
                          c.mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Widget(), &wheel);
        std::vector<std::array<int, 4>> got;
        for (auto &e : Events())
            if (e.kind == QGUI_EVENT_WHEEL) {
                EXPECT_EQ(e.data[1], 40) << c.name;
                // Takes the packed word apart: axis in the low byte, modifiers in the next, the
                // distance in the upper half. The distance is signed, and the right shift of a
                // negative int keeps the sign, so -60 comes back as -60.
                got.push_back({e.data[2] & 0xff, (e.data[2] >> 8) & 0xff, e.data[2] >> 16, e.data[0]});
            }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

/* Navigation keys arrive as codes, text keys as their character, with the modifiers. */
TEST_F(CanvasFixture, KeyEventsCarryCodesAndModifiers) {
    Widget()->setFocus();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int code, bits;
    };
    // Control with 0 must arrive as the plain character '0' with bit 2 set, not as a control
    // character. The bits match those of the mouse and wheel events: Shift 1, Control 2.
    const Case cases[] = {
        {Qt::Key_Home, Qt::NoModifier, QGUI_KEY_HOME, 0},         {Qt::Key_End, Qt::NoModifier, QGUI_KEY_END, 0},
        {Qt::Key_PageUp, Qt::NoModifier, QGUI_KEY_PAGE_UP, 0},    {Qt::Key_PageDown, Qt::ShiftModifier, QGUI_KEY_PAGE_DOWN, 1},
        {Qt::Key_Left, Qt::NoModifier, QGUI_KEY_LEFT, 0},         {Qt::Key_Right, Qt::NoModifier, QGUI_KEY_RIGHT, 0},
        {Qt::Key_Up, Qt::NoModifier, QGUI_KEY_UP, 0},             {Qt::Key_Down, Qt::NoModifier, QGUI_KEY_DOWN, 0},
        {Qt::Key_0, Qt::ControlModifier, '0', 2},
    };
    for (const Case &c : cases) {
        Events().clear();
        QTest::keyClick(Widget(), c.key, c.mods);
        // A click is a press and a release of the key, yet one event is expected: the release adds
        // none.
        ASSERT_EQ(Events().size(), 1u) << c.code;
        EXPECT_EQ(Events()[0].kind, QGUI_EVENT_KEY);
        EXPECT_EQ(Events()[0].data[0], c.code);
        EXPECT_EQ(Events()[0].data[1], c.bits);
    }
}

/* A document of length L seen through page P scrolls from 0 to L - P; only
 * the user's moves are reported, with both values. */
TEST_F(CanvasFixture, ScrollBarsReportUserMovesOnly) {
    qgui_CanvasScrollBarViz(canvas, 1, 1, nullptr);
    qgui_CanvasSetHScrollMin(canvas, 0, nullptr);
    // The maximum is the document's length, not the last scroll position. The bar's own maximum is
    // that length less the page: 1000 - 150 = 850 here, and 500 - 100 = 400 for the vertical bar.
    qgui_CanvasSetHScrollMax(canvas, 1000, nullptr);
    qgui_CanvasSetHScrollPage(canvas, 150, nullptr);
    qgui_CanvasSetHScrollValue(canvas, 40, nullptr);
    qgui_CanvasSetVScrollMin(canvas, 0, nullptr);
    qgui_CanvasSetVScrollMax(canvas, 500, nullptr);
    qgui_CanvasSetVScrollPage(canvas, 100, nullptr);
    qgui_CanvasSetVScrollValue(canvas, 7, nullptr);
    // The canvas has its new size only after the bars have been laid out, which the dimension
    // check below depends on.
    qgut_ProcessEvents();
    auto *part = static_cast<QWidget *>(qgui_FrameFindPart(frame, "c")->nativeWindow);
    auto *h = part->findChild<QScrollBar *>("hscroll");
    auto *v = part->findChild<QScrollBar *>("vscroll");
    ASSERT_TRUE(h && v);
    EXPECT_TRUE(h->isVisible());
    EXPECT_EQ(h->maximum(), 850);
    EXPECT_EQ(h->pageStep(), 150);
    EXPECT_EQ(v->maximum(), 400);
    int w = 0, ht = 0;
    qgui_CanvasGetDimensions(canvas, &w, &ht, nullptr);
    EXPECT_EQ(w, 200 - v->width()); /* the bars take room from the canvas */
    // The values 40 and 7 were set by the program and must not come back as scroll events; the
    // resize is the one caused by the bars appearing.
    EXPECT_EQ(CountOf(QGUI_EVENT_SCROLL), 0);
    EXPECT_GE(CountOf(QGUI_EVENT_RESIZE), 1);
    Events().clear();
    // One page on from 40 is 40 + 150 = 190. The event carries the untouched vertical value 7
    // beside it, so a handler need not remember the other bar.
    h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    v->setValue(9000); /* a user's drag past the end stops at the last page */
    ASSERT_EQ(Events().size(), 2u);
    EXPECT_EQ(Events()[0].kind, QGUI_EVENT_SCROLL);
    EXPECT_EQ((std::array<int, 3>{Events()[0].data[0], Events()[0].data[1], Events()[0].data[2]}),
              (std::array<int, 3>{0, 190, 7}));
    EXPECT_EQ((std::array<int, 3>{Events()[1].data[0], Events()[1].data[1], Events()[1].data[2]}),
              (std::array<int, 3>{0, 190, 400}));
}

/* The handler may flush events from inside itself; the pending release
 * arrives inside the press. */
TEST_F(CanvasFixture, EventFlushInsideAHandlerDeliversPendingEvents) {
    // The handler is a plain function pointer, so its lambda cannot capture; a static variable is
    // how it reaches the widget.
    static QWidget *widget;
    widget = Widget();
    qgui_CanvasSetEventHandler(
        canvas,
        [](QguiCanvas *, const QguiEvent *e, void *) {
            Events().push_back(*e);
            // Without this return the nested release would post another release and the flush
            // would recurse without end.
            if (e->kind != QGUI_EVENT_PRESS) return;
            // A posted event waits in the queue and belongs to Qt, which deletes it after
            // delivery; that is why it is made with new.
            QApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(3, 4), widget->mapToGlobal(QPointF(3, 4)),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
            qgui_EventFlush(); /* the release arrives inside the press */
            // Marks the end of the press handler. The order press, release, -1 shows that the
            // release ran inside it; delivered later, it would stand after the -1.
            Events().push_back(QguiEvent{-1, {0, 0, 0}});
        },
        nullptr, nullptr);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 4));
    std::vector<int> kinds;
    for (auto &e : Events())
        if (e.kind != QGUI_EVENT_ENTER && e.kind != QGUI_EVENT_LEAVE) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<int>{QGUI_EVENT_PRESS, QGUI_EVENT_RELEASE, -1}));
}

TEST_F(CanvasFixture, CursorStackIsBalancedPerCanvas) {
    QWidget *w = Widget();
    // Kept so that the last pop can be checked against the cursor the widget really started with.
    Qt::CursorShape initial = w->cursor().shape();
    QErrReport *slot = nullptr;
    qgui_CanvasPushCursor(canvas, "working.icon", "working_mask.icon", &slot);
    EXPECT_EQ(slot, nullptr) << TakeError(&slot);
    EXPECT_EQ(w->cursor().shape(), Qt::BitmapCursor); /* the hourglass from the data path */
    qgui_CanvasPushCursor(canvas, "no-such-cursor.icon", "no-such-mask.icon", &slot);
    EXPECT_EQ(TakeError(&slot), "cannot find cursor image 'no-such-cursor.icon' on the data path");
    EXPECT_EQ(qgut_CanvasCursorDepth(canvas), 2); /* a failed push still pairs with its pop */
    qgui_CanvasPopCursor(canvas, &slot);
    // Two pops match two pushes, the failed one included, and only then is the first cursor back.
    qgui_CanvasPopCursor(canvas, &slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(qgut_CanvasCursorDepth(canvas), 0);
    EXPECT_EQ(w->cursor().shape(), initial);
    // A pop on the empty stack leaves an error in the slot.
    qgui_CanvasPopCursor(canvas, &slot);
    EXPECT_EQ(TakeError(&slot), "no cursor to pop: more pops than pushes");
}

TEST_F(CanvasFixture, PopupMenuPostsAndCallsWithItsContext) {
    QguiMenu *menu = qgui_FindMenu(script, "pop");
    ASSERT_NE(menu, nullptr);
    // Only the address of context matters: it must come back with the call. The value of postData
    // is used, and 0 + 1 gives the 1 expected in posted.
    int context = 0, postData = 0;
    static int posted;
    // The static keeps its value when the test is repeated in one process, so it is reset on each
    // run.
    posted = 0;
    QguiPopupMenu *popup = qgui_MenuPopupCreate(menu, qgui_FrameFindPart(frame, "c")->nativeWindow, &context, nullptr);
    ASSERT_NE(popup, nullptr);
    qgui_MenuAddPostCallback(popup, [](QguiPopupMenu *, void *data) { posted = *(int *)data + 1; }, &postData, nullptr);
    qgui_PopupMenuPost(popup, 20, 30, nullptr);
    // Checked straight after posting, without processing events: the callback must run within the
    // call.
    EXPECT_EQ(posted, 1);
    QMenu *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    // The position given to the post call counts from the widget named at creation, not from the
    // screen.
    QPoint expected = static_cast<QWidget *>(qgui_FrameFindPart(frame, "c")->nativeWindow)->mapToGlobal(QPoint(20, 30));
    EXPECT_EQ(shown->pos(), expected);
    Calls().clear();
    // findChild searches all levels, so the item is found without opening its submenu.
    QAction *two = shown->findChild<QAction *>("two");
    ASSERT_NE(two, nullptr);
    two->trigger();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].command, "beta");
    EXPECT_EQ(Calls()[0].context, &context);
    EXPECT_EQ(Calls()[0].args, std::vector<std::string>{"two"});
    shown->hide();
    qgui_MenuPopupDestroy(popup, nullptr, nullptr);
    qgut_ProcessEvents();
}

TEST_F(CanvasFixture, PlainCanvasKeepsItsPictureAcrossPaints) {
    QguiContext *ctx = qgui_CanvasContextCreate(canvas, nullptr);
    QColour red{0, 1.0, 0.0, 0.0, 1.0};
    qgui_CanvasContextSetForeground(ctx, &red, nullptr);
    qgui_CanvasFillRectangle(ctx, 0, 0, 10, 10, 20, 5, nullptr);
    qgut_ProcessEvents();
    // grab() makes the widget paint itself again, so the rectangle must come from a kept picture.
    // It covers x 10 to 29 and y 10 to 14: (29, 14) is its last pixel and (30, 14) the first
    // beyond.
    QImage shot = Widget()->grab().toImage();
    EXPECT_EQ(shot.pixel(10, 10), 0xffff0000u);
    EXPECT_EQ(shot.pixel(29, 14), 0xffff0000u);
    EXPECT_EQ(shot.pixel(30, 14), 0xffffffffu);
    EXPECT_EQ(qgut_CanvasPixel(canvas, 10, 10), 0xffff0000u);
    qgui_CanvasContextDelete(ctx, nullptr);
}

}  // namespace
