// A small client tree for NodeTree tests: plain nodes with the keyword
// callbacks a client hands to a NodeTree part, plus call counters.
#ifndef TESTS_NODETREE_CLIENT_TREE_H
#define TESTS_NODETREE_CLIENT_TREE_H

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "orvui.h"

struct TestNode {
    std::string title;
    TestNode *firstChild = nullptr;
    TestNode *nextSibling = nullptr;
    int height = 24;           // getnodeheight
    int width = -1;            // getnodewidth; -1: use the measured title
    int xPosition = -1;        // getnodexposition; -1: layout rule
    double normalScale = -1;   // getnodexnormalscale
    bool selected = false;     // getnodeselected
    bool focus = false;        // getnodeposition
    bool hasFace = false;
    QColour face = {0, 0.74, 0.74, 0.74, 1.0};
    QColour *line = nullptr;   // getnodelinecolor
    QColour *inPath = nullptr; // getinpathmode
};

// Owns the nodes; node addresses are stable.
struct TestTree {
    std::deque<TestNode> nodes;
    TestNode *Leaf(const std::string &title, int width = -1);
    TestNode *Parent(const std::string &title, std::initializer_list<TestNode *> children);
    // A root over count leaves, titled "L0", "L1", ...
    TestNode *Fan(int count);
};

// Call counters of the callbacks below (reset by the test).
struct CallCounts {
    int child = 0;     // getnodechild: counts flattening
    int position = 0;  // getnodeposition: counts render passes
    int buttonDown = 0, buttonUp = 0, doubleClick = 0, motion = 0, drop = 0;
    void *lastNode = nullptr;
    void *dropDragged = reinterpret_cast<void *>(1);
    void *dropTarget = nullptr;
    int dropModifier = -1;
    int motionX = 0, motionY = 0;
};
extern CallCounts calls;

void *TestChild(void *node);
void *TestNext(void *node);
const char *TestTitle(void *node);
int TestHeight(void *node);
int TestWidth(void *node);
int TestXPosition(void *node);
double TestNormalScale(void *node);
int TestPosition(void *node);
QColour *TestFaceColour(void *node);
QColour *TestLineColour(void *node);
QColour *TestInPath(void *node);
int TestSelected(QguiPart *part, void *node, void *data);
void TestButtonDown(QguiPart *part, void *node, void *data);
void TestButtonUp(QguiPart *part, void *node, void *data);
void TestDoubleClick(QguiPart *part, void *node, void *data);
void TestMotion(QguiPart *part, int x, int y, void *data);
void TestDrop(QguiPart *part, void *dragged, void *target, int modifier, void *data);

#endif
