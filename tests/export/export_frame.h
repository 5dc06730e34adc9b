// A real orvui frame (offscreen) holding one NodeTree detail part of
// 400 x 300 pixels that shows a small client tree, for the export tests.
#ifndef TESTS_EXPORT_EXPORT_FRAME_H
#define TESTS_EXPORT_EXPORT_FRAME_H

#include <gtest/gtest.h>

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
