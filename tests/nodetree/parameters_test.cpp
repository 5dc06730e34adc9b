// Keyword lists: the last recognised keyword decides whether the tree is
// flattened again and whether the view is redrawn.
#include <QApplication>
#include <QWidget>

#include "frame_fixture.h"
#include "nodetree/keywords.h"

namespace {

// Sends keyword lists to a node tree view and checks what each list stores and which work it
// triggers. The fixture shows a root with two leaves and gives the detail view a position
// callback, so the counts of child and position callbacks reveal whether a list caused a
// flattening, a redraw, both or neither. Other cases read the view's fields directly: spacings,
// defaults, geometry and the keyword table. The cursor case looks at Qt's widgets instead.
class Parameters : public NodeTreeFrame {
protected:
    void SetUp() override
    {
        NodeTreeFrame::SetUp();
        root = tree.Fan(2);
        ShowTree(root);
        Set(detail, {{"getnodeposition", QGUI_WORD(TestPosition)}});
    }
    TestNode *root = nullptr;
};

void *NoMenu(void *, void *, const char **) { return nullptr; }

TEST_F(Parameters, LastRecognisedKeywordAssignsTheFlags)
{
    struct Case {
        const char *name;
        std::vector<QKeywordPair> list;
        bool flattens, redraws;
    };
    // Both flags start true and a recognised keyword overwrites them, so order matters: rootnode
    // followed by getnodemenu ends at false, false although a root was given. Unknown texts and
    // putnodeselected leave the flags as they stand, which is why a list holding nothing else
    // still does both.
    std::vector<Case> cases = {
        {"rootnode then getnodemenu", {{"rootnode", QGUI_WORD(root)}, {"getnodemenu", QGUI_WORD(NoMenu)}}, false,
         false},
        {"getnodemenu then rootnode", {{"getnodemenu", QGUI_WORD(NoMenu)}, {"rootnode", QGUI_WORD(root)}}, true,
         true},
        {"callbackdata last", {{"connectiondraw", 1}, {"callbackdata", 7}}, false, false},
        {"only putnodeselected", {{"putnodeselected", 1}}, true, true},
        {"putnodeselected keeps the flags before it", {{"callbackdata", 7}, {"putnodeselected", 1}}, false, false},
        {"no keyword at all", {{"nosuchkeyword", 1}}, true, true},
        {"empty list", {}, true, true},
        {"vertspacing only redraws", {{"vertspacing", 15}}, false, true},
        {"getnodetitle only redraws", {{"getnodetitle", QGUI_WORD(TestTitle)}}, false, true},
        {"connectiondraw does both", {{"connectiondraw", 0}}, true, true},
        {"an unknown text after a keyword changes nothing", {{"callbackdata", 7}, {"bogus", 0}}, false, false},
    };
    for (const Case &c : cases) {
        // The counts add up across calls, so they are cleared to show the effect of this list
        // alone. The view itself is not reset: values set by one case remain for the next.
        calls = CallCounts{};
        Set(detail, c.list);
        EXPECT_EQ(calls.child > 0, c.flattens) << c.name;
        EXPECT_EQ(calls.position > 0, c.redraws) << c.name;
    }
}

TEST_F(Parameters, VertSpacingActsOnSubtreeSizesAtTheNextFlattening)
{
    NodeTreeView *v = Detail();
    Set(detail, {{"vertspacing", 30}});
    EXPECT_EQ(v->vertSpacing, 30);
    // The vertspacing keyword redraws without flattening, so the root keeps 24 + 15 + 24 = 63 here
    // and reaches 24 + 30 + 24 = 78 only after the explicit rebuild below.
    EXPECT_EQ(v->items[1].subtreeHeight, 24 + 15 + 24);  // sizes of the old spacing
    EXPECT_EQ(v->items[3].y, 32 + 30 + 12);               // but the bands use the new one
    RebuildAndRedraw(detail);
    EXPECT_EQ(v->items[1].subtreeHeight, 24 + 30 + 24);
}

TEST_F(Parameters, IntegerKeywordsStoreTheirValues)
{
    Set(detail, {{"horzspacing", 120}, {"connectiondraw", 2}, {"vertspacing", 9}});
    NodeTreeView *v = Detail();
    EXPECT_EQ(v->horzSpacing, 120);
    EXPECT_EQ(v->connectionDraw, 2);
    EXPECT_EQ(v->vertSpacing, 9);
    // The list ends in vertspacing, which only redraws, so the new horizontal distance takes
    // effect without another flattening.
    EXPECT_EQ(v->items[2].x, v->items[1].x + 120);
    Set(detail, {{"getnodeposition", 0}});
    EXPECT_EQ(v->getNodePosition, nullptr);  // a null callback removes it
}

TEST_F(Parameters, KeywordTextsMatchThroughHostSymbols)
{
    InternKeywords();
    // Finding the entry through this copy proves that matching goes by text and not by the address
    // of a literal. Case still counts, as the failing lookup further down shows.
    std::string copy = "getnodeheight";  // a different address with the same text
    const KeywordEntry *height = LookupKeyword(copy.c_str());
    ASSERT_NE(height, nullptr);
    EXPECT_STREQ(height->text, "getnodeheight");
    // The offset says where in the view the value goes and the kind says whether it is written as
    // a pointer or as an integer, so both must agree with the field's declaration.
    EXPECT_EQ(height->offset, offsetof(NodeTreeView, getNodeHeight));
    EXPECT_EQ(height->kind, FieldPointer);
    const KeywordEntry *spacing = LookupKeyword("vertspacing");
    ASSERT_NE(spacing, nullptr);
    EXPECT_EQ(spacing->offset, offsetof(NodeTreeView, vertSpacing));
    EXPECT_EQ(spacing->kind, FieldInteger);
    EXPECT_EQ(LookupKeyword("GetNodeHeight"), nullptr);
    EXPECT_EQ(LookupKeyword(nullptr), nullptr);
    EXPECT_NE(InternedVectorGraphics(), nullptr);
}

TEST_F(Parameters, DefaultsOfANewView)
{
    // The overview is read here because SetUp has already changed a keyword of the detail view.
    NodeTreeView *v = Overview();
    EXPECT_EQ(v->part, overview);
    EXPECT_EQ(v->defaultNodeHeight, 24);
    EXPECT_EQ(v->drawingMargin, 20);
    EXPECT_EQ(v->textPadding, 4);
    EXPECT_EQ(v->iconGap, 5);
    EXPECT_EQ(v->fontSize, 10);
    EXPECT_STREQ(v->fontName, "helvetica");
    EXPECT_DOUBLE_EQ(v->backgroundColour.red, 0.9);
    EXPECT_DOUBLE_EQ(v->backgroundColour.alpha, 1.0);
    EXPECT_EQ(v->viewWidth, 200);
    EXPECT_EQ(v->viewHeight, 300);
}

TEST_F(Parameters, MoveStoresTheGeometryAndDestroyOfAPartWithoutViewIsHarmless)
{
    QErrReport *error = nullptr;
    NodeTreePartClass.move(detail, detail->x, detail->y, detail->width, detail->height, &error);
    EXPECT_EQ(error, nullptr);
    NodeTreePartClass.move(detail, 0, 0, 380, 280, &error);
    EXPECT_EQ(detail->width, 380);
    EXPECT_EQ(detail->height, 280);
    // Every member is zero, so destroy has no view to release. The part lives on the stack, so
    // destroy must not free the part itself.
    QguiPart bare = {};
    NodeTreePartClass.destroy(&bare);  // never got a view
    EXPECT_EQ(NodeTreePartClass.kind, 16);
    EXPECT_EQ(NodeTreePartClass.slot3, nullptr);
}

// Widgets of the toolkit showing a cursor of their own (the top of a canvas's stack).
int WidgetsWithOwnCursor()
{
    // Qt sets this attribute in setCursor and clears it in unsetCursor. The count covers the whole
    // application, so callers compare it with an earlier count and not with a fixed number.
    int count = 0;
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->testAttribute(Qt::WA_SetCursor)) ++count;
    return count;
}

TEST_F(Parameters, CursorIconPushesAndNullPopsOnTheCanvasStack)
{
    static const char *const names[] = {"working.icon", "working_mask.icon"};
    static const QguiCursorDescription usable = {2, names}, unusable = {1, names};
    int base = WidgetsWithOwnCursor();  // the busy cursor of the first drawing is gone again
    Set(detail, {{"cursoricon", QGUI_WORD(&unusable)}});
    EXPECT_EQ(WidgetsWithOwnCursor(), base);  // kind 1: nothing pushed
    Set(detail, {{"cursoricon", QGUI_WORD(&usable)}});
    // A second push leaves the count unchanged, as the same widget still has one cursor. Only the
    // number of pops needed afterwards shows that both were stacked.
    Set(detail, {{"cursoricon", QGUI_WORD(&usable)}});
    EXPECT_EQ(WidgetsWithOwnCursor(), base + 1);
    Set(detail, {{"cursoricon", 0}});
    EXPECT_EQ(WidgetsWithOwnCursor(), base + 1);  // two pushes, one pop
    Set(detail, {{"cursoricon", 0}});
    EXPECT_EQ(WidgetsWithOwnCursor(), base);
}

}  // namespace
