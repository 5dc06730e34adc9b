// A real orvui frame (offscreen) holding one NodeTree detail part of
// 400 x 300 pixels that shows a small client tree, for the export tests.
#ifndef TESTS_EXPORT_EXPORT_FRAME_H
#define TESTS_EXPORT_EXPORT_FRAME_H

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "nodetree/nodetree.h"
#include "nodetree/view.h"
#include "orvui.h"
#include "platform/orvui/orvui_testing.h"
#include "tests/support/toolkit.h"

struct ExportNode {
    std::string title;
    ExportNode *child = nullptr;
    ExportNode *next = nullptr;
};

// Everything of the view that an export must leave as it was.
struct ViewState {
    int32_t viewWidth, viewHeight, originX, originY, cornerX, cornerY, extentWidth, extentHeight;
    int32_t toAnnotation, toPostScript;
    QFile *psStream;
    QAnnotationInfo *annotationInfo;
    QAntCoordConv *coordConversion;
    bool operator==(const ViewState &) const = default;
};

// Where the page of the annotation layer the view last exported puts the
// world point (0, 0), and the page's size: the ink the export drew, taken
// out to whole units, with NodeTreeLayerMargin all round.
struct LayerPage {
    int dx, dy;
    double width, height;
};
inline LayerPage LayerPageOf(const NodeTreeView *view)
{
    const NodeTreeInk &ink = view->drawnInk;
    const double margin = NodeTreeLayerMargin, left = std::floor(ink.left), top = std::floor(ink.top);
    return {static_cast<int>(margin - left), static_cast<int>(margin - top),
            std::ceil(ink.right) - left + 2 * margin, std::ceil(ink.bottom) - top + 2 * margin};
}

class ExportFrame : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A root over inner nodes over leaves; titles exercise PostScript and XML escaping.
    ExportNode *BuildTree(int leaves);
    void Show(ExportNode *root);
    NodeTreeView *View() const { return ViewOfPart(detail); }
    ViewState State() const;
    // Cursor of every widget: an export must leave the cursor stack balanced.
    std::vector<std::string> Cursors() const;
    std::vector<std::string> Titles() const;

    std::deque<ExportNode> nodes;
    QguiScript *script = nullptr;
    QguiFrame *frame = nullptr;
    QguiPart *detail = nullptr;
    std::string folder;
    long blocksBefore = 0;
};

#endif
