// The NodeTree view record, its client callback types and the two inline
// questions every file of nodetree/ asks of it (which drawing target, which
// view a part has). Types only: the operations live in the header of the
// file that implements them. Private to nodetree/: clients see only nodetree.h.
#ifndef SIGARBOR_NODETREE_VIEW_H
#define SIGARBOR_NODETREE_VIEW_H

#include <cstdint>

#include "nodetree/axis.h"
#include "orvui.h"

// ---- Client callbacks (the keyword protocol) --------------------------------
// A node is the client's opaque handle; the view only borrows it until the
// next flattening.
typedef void *(*NodeTreeNodeProc)(void *node);              // getnodechild, getnodenext
typedef const char *(*NodeTreeTitleProc)(void *node);       // getnodetitle
typedef int (*NodeTreeIntProc)(void *node);                 // sizes, positions, flags
typedef double (*NodeTreeDoubleProc)(void *node);           // getnodexnormalscale
typedef QColour *(*NodeTreeColourProc)(void *node);         // face, icon, line, in-path colours
typedef QguiOpacityFill *(*NodeTreeStippleProc)(void *node);  // getnodefacestipple
typedef QguiIcon *(*NodeTreeIconProc)(void *node);          // getnodefaceicon
// getnodemenu(none, callback data, out menu name) -> the script holding the menu.
typedef void *(*NodeTreeMenuProc)(void *node, void *callbackData, const char **menuName);
// buttondown-, buttonup- and doubleclickcallback.
typedef void (*NodeTreeButtonProc)(QguiPart *part, void *node, void *callbackData);
typedef void (*NodeTreeMotionProc)(QguiPart *part, int worldX, int worldY, void *callbackData);
typedef int (*NodeTreeSelectedProc)(QguiPart *part, void *node, void *callbackData);
// modifier is 0 or 2.
typedef void (*NodeTreeDropProc)(QguiPart *part, void *dragged, void *target, int modifier, void *callbackData);
// putdrawingwidth: the view asks the client for a new drawing width in
// pixels (Ctrl+wheel, fit); the client redraws the views with it.
typedef void (*NodeTreeWidthProc)(QguiPart *part, int width, void *callbackData);

// One node of the flattened tree. Index 0 of the array is all zero and means
// "no item". Coordinates and sizes are 32-bit: a tree more than 65535 world
// units tall (about 1500 leaves at the dendrogram's spacing) must not wrap.
struct TreeItem {
    const char *title;        // getnodetitle at flattening (not consulted later)
    QguiWord faceColour;      // getnodefacecolor at flattening, 0 without it
    QguiWord faceStipple;     // getnodefacestipple at flattening, 0 without it
    int32_t firstChildItem;   // 0 for none
    int32_t nextSiblingItem;  // 0 for none
    int32_t parentItem;       // 0 for a top-level node
    int32_t x;                // left edge of the box
    int32_t y;                // vertical centre of the box
    int32_t width;
    int32_t height;
    int32_t subtreeWidth;
    int32_t subtreeHeight;
    void *node;               // the client's handle
};

struct NodeTreeRect {
    int32_t x, y, width, height;
};

// The box the marks of an export cover, in world coordinates (y down):
// strokes with their width, areas, and the outlines of the glyphs.
struct NodeTreeInk {
    double left, top, right, bottom;
    int32_t any;  // 0 until something was drawn
};

// The instance record of one NodeTree part, in the part's instance slot.
// Owns items, the off-screen canvas and its context, the screen context and
// the pop-up menu; the canvas belongs to the part's frame.
struct NodeTreeView {
    QguiCanvas *canvas;
    QguiContext *screenContext;       // made at the first exposure
    QguiCanvas *offscreenCanvas;      // view's pixel size; holds the last full drawing
    QguiContext *offscreenContext;
    void *callbackData;               // last argument of the view callbacks
    NodeTreeButtonProc buttonDownCallback;
    NodeTreeButtonProc buttonUpCallback;
    NodeTreeButtonProc doubleClickCallback;
    NodeTreeMotionProc motionCallback;
    QguiPart *part;
    int32_t awaitingFirstExposure;    // 1: nothing reaches the screen yet
    int32_t viewWidth, viewHeight;    // pixels
    int32_t toAnnotation, toPostScript;  // the DrawTarget flags
    QFile *psStream;                  // during a PostScript or EPS export
    QColour backgroundColour;
    void *rootNode;
    // Node callbacks, one per node keyword.
    NodeTreeNodeProc getNodeNext;
    NodeTreeNodeProc getNodeChild;
    NodeTreeTitleProc getNodeTitle;
    NodeTreeIntProc getNodeHeight;
    NodeTreeIntProc getNodeWidth;
    NodeTreeIntProc getNodeXPosition;
    NodeTreeMenuProc getNodeMenu;
    QguiMenuPostCallback getNodeMenuPostCb;
    NodeTreeColourProc getNodeFaceColor;
    NodeTreeStippleProc getNodeFaceStipple;
    NodeTreeIconProc getNodeFaceIcon;
    NodeTreeColourProc getNodeFaceIconColor;
    NodeTreeColourProc getNodeLineColor;
    NodeTreeColourProc getInPathMode;
    NodeTreeIntProc getNodePosition;
    NodeTreeIntProc getShowNodeIcon;
    NodeTreeDoubleProc getNodeXNormalScale;
    NodeTreeIntProc getDrawingWidth;
    TreeItem *items;                  // host heap; entries 0 .. node count
    int32_t nextItemIndex;            // while flattening
    QAnnotationInfo *annotationInfo;  // during an annotation export
    QAntCoordConv *coordConversion;   // during an annotation export
    NodeTreeInk drawnInk;             // what the last annotation export drew
    int32_t defaultNodeHeight;
    int32_t vertSpacing;
    int32_t horzSpacing;
    int32_t drawingMargin;
    int32_t textPadding;
    const char *fontName;             // borrowed: a literal or the client's text
    int32_t fontSize;
    int32_t iconGap;
    int32_t originX, originY;         // world point of the top-left pixel
    int32_t cornerX, cornerY;         // world point of the bottom-right pixel
    double scaleX, scaleY;            // world units per pixel across and down; 1 in a detail view
    int32_t extentWidth, extentHeight;
    int32_t isOverview;
    QguiPart *overviewPart;
    int32_t hoveredItem;
    QguiPart *detailPart;
    NodeTreeRect visibleRect;         // an overview's outline of its detail view; width 0: none
    int32_t draggingRect, buttonDown, autoScrolling;
    int32_t anchorX, anchorY;         // world point of a node drag's press; pixel of a rectangle drag
    int32_t rectStartX, rectStartY;   // the rectangle's world position when its drag began
    int32_t scrollX, scrollY;
    int32_t focusX, focusY;           // -1: no node to centre on
    int32_t pressedItem;
    const QguiCursorDescription *cursorIcon;
    NodeTreeSelectedProc getNodeSelected;
    NodeTreeDropProc dropCallback;
    int32_t connectionDraw;
    QguiPopupMenu *popupMenu;
    NodeTreeWidthProc putDrawingWidth;
    int32_t foundItem;                // the leaf a search went to, marked until the next press; 0: none
    NodeTreeColourProc getNodeFrameColor;     // a frame around a detail view's box, null: none
    NodeTreeAxisProc getAxis;                 // detail views only
    NodeTreeCutPositionProc getCutPosition;
    NodeTreeMotionProc cutMoveCallback;       // the cut line dragged to a world x
    int32_t draggingCut;                      // 1 while the cut line follows the pointer
    int32_t paperSize;                        // QGUI_PAPER_LETTER or QGUI_PAPER_A4 for PostScript pages
    int32_t layoutStale;                      // 1: the items' positions predate the last flattening or extent
};

// Which output the drawing primitives use; derived from the two flags each
// time, never stored.
enum DrawTarget { DrawTargetScreen = 0, DrawTargetPostScript = 1, DrawTargetAnnotation = 2 };

inline DrawTarget CurrentDrawTarget(const NodeTreeView *view)
{
    if (view->toAnnotation != 0) return DrawTargetAnnotation;  // wins over PostScript
    if (view->toPostScript != 0) return DrawTargetPostScript;
    return DrawTargetScreen;
}

// The view of a NodeTree part, or null for an absent part or one without a view.
inline NodeTreeView *ViewOfPart(QguiPart *part)
{
    return part != nullptr ? static_cast<NodeTreeView *>(part->instance) : nullptr;
}

#endif
