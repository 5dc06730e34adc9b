// A real orvui frame (offscreen) with two canvas parts made NodeTree parts:
// "detail" (400 x 300) and "overview" (200 x 300).
#ifndef TESTS_NODETREE_FRAME_FIXTURE_H
#define TESTS_NODETREE_FRAME_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_tree.h"
#include "nodetree/nodetree.h"
#include "nodetree/view.h"
#include "orvui.h"
#include "platform/orvui/orvui_testing.h"
#include "tests/support/toolkit.h"

class NodeTreeFrame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Hands a keyword list to a part (values through QGUI_WORD).
    void Set(QguiPart *part, std::vector<QKeywordPair> pairs);
    // The callbacks of TestNode for titles, children, siblings and selection.
    std::vector<QKeywordPair> BasicCallbacks() const;
    // Detail view with root, coupled to the overview (which also shows root).
    void ShowTree(TestNode *root);
    NodeTreeView *Detail() const { return ViewOfPart(detail); }
    NodeTreeView *Overview() const { return ViewOfPart(overview); }
    QguiCanvas *Canvas(QguiPart *part) const { return qgut_PartCanvas(part); }
    void Deliver(QguiPart *part, int kind, int a, int b, int c);
    // Screen pixel and off-screen pixel of a view, 0xAARRGGBB.
    uint32_t ScreenPixel(QguiPart *part, int x, int y) const;
    uint32_t OffscreenPixel(QguiPart *part, int x, int y) const;
    // Number of pixels where screen and off-screen image of the view differ.
    int ScreenDiffersFromOffscreen(QguiPart *part) const;
    std::string TempPath(const std::string &name) const;

    TestTree tree;
    QguiScript *script = nullptr;
    QguiFrame *frame = nullptr;
    QguiPart *detail = nullptr;
    QguiPart *overview = nullptr;
    std::string dir;
};

#endif
