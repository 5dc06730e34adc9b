// Wheel, keys, zoom around the pointer, fit and find. A detail view has one
// world unit per pixel, so pixel distances are world distances here.
#include "nodetree/navigation.h"

#include <cctype>
#include <cmath>

#include "nodetree/layout.h"
#include "nodetree/refresh.h"
#include "nodetree/view.h"

namespace {

// Turns wheel, keys, fit and find into scrolling, zooming and redrawing of the detail view; input
// on an overview is redirected to its detail part first. Zoom and fit only hand a width to the
// client's putDrawingWidth, then look the view up again from its part before scrolling. Find keeps
// its place in foundItem, which is copied to the overview so that both show the mark.
constexpr int LineStep = 20;           // pixels an arrow key scrolls
constexpr int NotchPixels = 60;        // a wheel notch at the desktop's usual three lines
constexpr double ZoomPerNotch = 1.25;  // drawing width factor of one Ctrl+wheel notch

NodeTreeView *DetailOf(NodeTreeView *view)
{
    return view != nullptr && view->isOverview ? ViewOfPart(view->detailPart) : view;
}

// The lower bound is tested last and so wins when the range is empty: a drawing 300 wide in a 400
// pixel window gives hi = -100, and the result is 0.
int Clamp(int v, int lo, int hi)
{
    if (v > hi) v = hi;
    return v < lo ? lo : v;
}

// Scrolls the detail view to (x, y), kept inside the scroll range.
void ScrollWithin(NodeTreeView *view, int x, int y)
{
    x = Clamp(x, 0, view->extentWidth - view->viewWidth);
    y = Clamp(y, 0, view->extentHeight - view->viewHeight);
    if (x != view->originX || y != view->originY) ScrollViewTo(view->part, x, y);
}

// A new drawing width through the client, keeping the drawing's point under
// pixel column px where it is.
void ZoomAround(NodeTreeView *view, int px, double factor)
{
    if (view->putDrawingWidth == nullptr || view->extentWidth <= 0) return;
    QguiPart *part = view->part;
    double oldExtent = view->extentWidth;
    // Taken before the callback, while origin and extent still belong together. Origin 100, px 50
    // and extent 600 give 0.25; if the extent becomes 750, the new origin is 187 - 50 = 137.
    double fraction = (view->originX + px) / oldExtent;
    view->putDrawingWidth(part, static_cast<int>(std::lround(oldExtent * factor)), view->callbackData);
    view = qgui_PartIsValid(part) ? ViewOfPart(part) : nullptr;  // the client may have closed the window
    if (view == nullptr) return;
    ScrollWithin(view, static_cast<int>(fraction * view->extentWidth) - px, view->originY);
}

bool IsLeaf(const NodeTreeView *view, int index)
{
    return view->items[index].firstChildItem == 0;
}

const char *TitleOf(const NodeTreeView *view, int index)
{
    return view->getNodeTitle != nullptr ? view->getNodeTitle(view->items[index].node) : nullptr;
}

// Tries text at each position of title, byte by byte. The casts matter because tolower is
// undefined for negative char values.
bool ContainsIgnoringCase(const char *title, const char *text)
{
    if (title == nullptr) return false;
    for (; *title != '\0'; ++title) {
        const char *a = title, *b = text;
        while (*a != '\0' && *b != '\0' &&
               std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b)))
            ++a, ++b;
        if (*b == '\0') return true;
    }
    return false;
}

void MarkFound(NodeTreeView *view, int index)
{
    view->foundItem = index;
    NodeTreeView *overview = ViewOfPart(view->overviewPart);
    if (overview == nullptr) return;
    overview->foundItem = index;  // both views flatten the same tree in the same order
    RedrawView(overview);
}

void GoToLeaf(NodeTreeView *view, int index)
{
    // The mark is set before the scroll, so that the redraw already shows it.
    MarkFound(view, index);
    const TreeItem &item = view->items[index];
    int x = Clamp(item.x + item.width / 2 - view->viewWidth / 2, 0, view->extentWidth - view->viewWidth);
    // item.y is the centre of the box, so unlike x it needs no half size added.
    int y = Clamp(item.y - view->viewHeight / 2, 0, view->extentHeight - view->viewHeight);
    ScrollViewTo(view->part, x, y);  // redrawn even when it stays, for the mark
}

}  // namespace

void OnWheel(NodeTreeView *view, const QguiEvent *event)
{
    NodeTreeView *detail = DetailOf(view);
    if (detail == nullptr) return;
    int word = event->data[2];
    // The low byte is the axis, the next the modifiers, and the upper half the signed distance:
    // 0x003C0200 is axis 0, modifiers 2, distance 60.
    int axis = word & 0xff, modifiers = (word >> 8) & 0xff, distance = word >> 16;
    if (modifiers & 2) {
        // A column in the overview means nothing in the detail window, so zooming from there holds
        // the middle of the detail view.
        int px = view == detail ? event->data[0] : detail->viewWidth / 2;
        // As a power, notches multiply: 60 gives 1.25, 120 gives 1.5625 and -60 gives 0.8, which
        // undoes one notch up.
        ZoomAround(detail, px, std::pow(ZoomPerNotch, static_cast<double>(distance) / NotchPixels));
    } else if (axis == QGUI_WHEEL_HORIZONTAL || (modifiers & 1)) {
        ScrollWithin(detail, detail->originX - distance, detail->originY);
    } else {
        ScrollWithin(detail, detail->originX, detail->originY - distance);
    }
}

void OnKey(NodeTreeView *view, int key, int modifiers)
{
    NodeTreeView *detail = DetailOf(view);
    if (detail == nullptr) return;
    // A page is one line step short of the window, so a strip of the old view stays visible:
    // height 400 moves by 380.
    int x = detail->originX, y = detail->originY, page = detail->viewHeight - LineStep;
    switch (key) {
    case QGUI_KEY_HOME: y = 0; break;
    // Deliberately past the end; ScrollWithin brings it back to the last full window.
    case QGUI_KEY_END: y = detail->extentHeight; break;
    case QGUI_KEY_PAGE_UP: y -= page; break;
    case QGUI_KEY_PAGE_DOWN: y += page; break;
    case QGUI_KEY_UP: y -= LineStep; break;
    case QGUI_KEY_DOWN: y += LineStep; break;
    case QGUI_KEY_LEFT: x -= LineStep; break;
    case QGUI_KEY_RIGHT: x += LineStep; break;
    case '0':
        if (modifiers & 2) NodeTreeFitWidth(detail->part);
        // Leaves without the final scroll, since the fit has scrolled already and its callback may
        // have destroyed detail.
        return;
    default: return;
    }
    ScrollWithin(detail, x, y);
}

void ClearFoundLeaf(NodeTreeView *view)
{
    NodeTreeView *detail = DetailOf(view);
    // Without a mark nothing is redrawn.
    if (detail == nullptr || detail->foundItem == 0) return;
    detail->foundItem = 0;
    RedrawView(detail);
    NodeTreeView *overview = ViewOfPart(detail->overviewPart);
    if (overview == nullptr) return;
    overview->foundItem = 0;
    RedrawView(overview);
}

void NodeTreeFitWidth(QguiPart *part)
{
    NodeTreeView *view = DetailOf(ViewOfPart(part));
    if (view == nullptr || view->putDrawingWidth == nullptr || view->viewWidth <= 0) return;
    view->putDrawingWidth(view->part, view->viewWidth, view->callbackData);
    // Both steps are repeated because the callback may have closed the part or changed its detail
    // view.
    view = qgui_PartIsValid(part) ? DetailOf(ViewOfPart(part)) : nullptr;
    if (view != nullptr) ScrollWithin(view, 0, view->originY);
}

int NodeTreeFindLeaf(QguiPart *part, const char *text, int next)
{
    NodeTreeView *view = DetailOf(ViewOfPart(part));
    if (view == nullptr || text == nullptr || *text == '\0') return 0;
    int count = ItemCount(view);
    int start = next && view->foundItem > 0 && view->foundItem <= count ? view->foundItem : 0;
    for (int k = 1; k <= count; ++k) {
        // Starts after the last hit and wraps round to it: with count 5 and start 3 the order is
        // 4, 5, 1, 2, 3. A sole match is therefore found again.
        int index = (start + k - 1) % count + 1;
        if (!IsLeaf(view, index) || !ContainsIgnoringCase(TitleOf(view, index), text)) continue;
        GoToLeaf(view, index);
        return 1;
    }
    return 0;
}

// Returns the number of leaves even beyond capacity, so a call with null titles gives the size
// needed. Entries follow item order, and are null where the client supplies no title.
int NodeTreeLeafTitles(QguiPart *part, const char **titles, int capacity)
{
    NodeTreeView *view = ViewOfPart(part);
    if (view == nullptr) return 0;
    int leaves = 0, count = ItemCount(view);
    for (int index = 1; index <= count; ++index) {
        if (!IsLeaf(view, index)) continue;
        if (titles != nullptr && leaves < capacity) titles[leaves] = TitleOf(view, index);
        ++leaves;
    }
    return leaves;
}
