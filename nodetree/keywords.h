// The keyword vocabulary between a NodeTree part and its client.
#ifndef SIGARBOR_NODETREE_KEYWORDS_H
#define SIGARBOR_NODETREE_KEYWORDS_H

#include "nodetree/view.h"

enum NodeTreeKeywordId {
    KeywordGetNodeChild = 1,
    KeywordGetNodeNext = 2,
    KeywordGetNodeTitle = 3,
    KeywordGetNodeHeight = 4,
    KeywordGetNodeWidth = 5,
    KeywordGetNodeXPosition = 6,
    KeywordGetNodeFaceColor = 7,
    KeywordGetNodeFaceStipple = 8,
    KeywordGetNodeFaceIcon = 9,
    KeywordGetNodeFaceIconColor = 10,
    KeywordGetNodeLineColor = 11,
    KeywordGetInPathMode = 12,
    KeywordGetNodeMenu = 13,
    KeywordGetNodeMenuPostCb = 14,
    KeywordGetNodePosition = 15,
    KeywordOverview = 16,
    KeywordRootNode = 17,
    KeywordOverviewPart = 18,
    KeywordDetailPart = 19,
    KeywordButtonDownCallback = 20,
    KeywordButtonUpCallback = 21,
    KeywordDoubleClickCallback = 22,
    KeywordMotionCallback = 23,
    KeywordCallbackData = 24,
    KeywordCursorIcon = 25,
    KeywordGetNodeSelected = 26,
    KeywordPutNodeSelected = 27,
    KeywordDropCallback = 28,
    KeywordGetShowNodeIcon = 29,
    KeywordConnectionDraw = 30,
    // 31 belongs to no keyword.
    KeywordGetNodeXNormalScale = 32,
    KeywordGetDrawingWidth = 33,
    KeywordHorzSpacing = 34,
    KeywordVertSpacing = 35,
};

// What a keyword does to the relayout and redraw flags of a parameter list.
enum KeywordFlag : int8_t { FlagClears = 0, FlagSets = 1, FlagKeeps = -1 };

struct KeywordEntry {
    const char *text;
    int32_t id;
    QSymbol symbol;     // host identifier of text; 0 until interned
    KeywordFlag relayout;
    KeywordFlag redraw;
};

// Interns the 34 keyword texts once per process; retried at the next
// creation while the colour service fails to start.
void InternKeywords();
// Id of a keyword text, 0 for null text or no keyword.
int LookupKeyword(const char *text);
// The table row of an id, or null.
const KeywordEntry *KeywordOfId(int id);
// Stores value in the view field that id names (putnodeselected: nothing).
void StoreKeywordValue(NodeTreeView *view, int id, QguiWord value);

#endif
