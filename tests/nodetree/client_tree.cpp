/*
 * Builds small client trees and answers a NodeTree part's callbacks from them, recording calls
 * that tests want to check. Nodes live in a deque and are linked by firstChild and nextSibling.
 * The part hands a node back as a void pointer, which the query callbacks cast to read a field.
 * The pointer callbacks write to the shared counters instead, which nothing here resets.
 */
#include "client_tree.h"

CallCounts calls;

TestNode *TestTree::Leaf(const std::string &title, int width)
{
    // Appending to a deque leaves references to its elements valid, so earlier node pointers
    // survive.
    nodes.emplace_back();
    nodes.back().title = title;
    nodes.back().width = width;
    return &nodes.back();
}

TestNode *TestTree::Parent(const std::string &title, std::initializer_list<TestNode *> children)
{
    TestNode *parent = Leaf(title);
    TestNode *previous = nullptr;
    // Links the children in the given order. A node has a single sibling link, so it can belong to
    // one parent.
    for (TestNode *child : children) {
        if (previous == nullptr)
            parent->firstChild = child;
        else
            previous->nextSibling = child;
        previous = child;
    }
    return parent;
}

TestNode *TestTree::Fan(int count)
{
    TestNode *root = Leaf("root");
    TestNode *previous = nullptr;
    // A count of 0 leaves a root without children.
    for (int i = 0; i < count; ++i) {
        TestNode *leaf = Leaf("L" + std::to_string(i));
        if (previous == nullptr)
            root->firstChild = leaf;
        else
            previous->nextSibling = leaf;
        previous = leaf;
    }
    return root;
}

static TestNode *N(void *node)
{
    return static_cast<TestNode *>(node);
}

void *TestChild(void *node)
{
    ++calls.child;
    return N(node)->firstChild;
}
void *TestNext(void *node) { return N(node)->nextSibling; }
const char *TestTitle(void *node) { return N(node)->title.c_str(); }
int TestHeight(void *node) { return N(node)->height; }
int TestWidth(void *node) { return N(node)->width; }
int TestXPosition(void *node) { return N(node)->xPosition; }
double TestNormalScale(void *node) { return N(node)->normalScale; }
int TestPosition(void *node)
{
    ++calls.position;
    return N(node)->focus ? 1 : 0;
}
// A null pointer means the node has no face colour of its own.
QColour *TestFaceColour(void *node) { return N(node)->hasFace ? &N(node)->face : nullptr; }
QColour *TestLineColour(void *node) { return N(node)->line; }
QColour *TestInPath(void *node) { return N(node)->inPath; }
int TestSelected(QguiPart *, void *node, void *) { return N(node)->selected ? 1 : 0; }
void TestButtonDown(QguiPart *, void *node, void *)
{
    ++calls.buttonDown;
    calls.lastNode = node;
}
void TestButtonUp(QguiPart *, void *node, void *)
{
    ++calls.buttonUp;
    calls.lastNode = node;
}
void TestDoubleClick(QguiPart *, void *node, void *)
{
    ++calls.doubleClick;
    calls.lastNode = node;
}
void TestMotion(QguiPart *, int x, int y, void *)
{
    ++calls.motion;
    calls.motionX = x;
    calls.motionY = y;
}
void TestDrop(QguiPart *, void *dragged, void *target, int modifier, void *)
{
    ++calls.drop;
    calls.dropDragged = dragged;
    calls.dropTarget = target;
    calls.dropModifier = modifier;
}
