// The entries the toolkit calls through tables stop every C++ exception a
// client callback (or the view itself) throws and turn it into a report: in
// the entry's error slot where it has one, printed where it has none.
#include <new>
#include <stdexcept>
#include <string>

#include "frame_fixture.h"

namespace {

const char *TitleOutOfMemory(void *) { throw std::bad_alloc(); }
const char *TitleLogicError(void *) { throw std::logic_error("client fault"); }
void ButtonDownOutOfMemory(QguiPart *, void *, void *) { throw std::bad_alloc(); }

std::string printed;
void CapturePrint(const char *text, void *) { printed += text; }

class EntryGuard : public NodeTreeFrame {
protected:
    void SetUp() override
    {
        NodeTreeFrame::SetUp();
        ShowTree(tree.Fan(3));
        printed.clear();
        qerr_SetPrintHook(CapturePrint, nullptr);
    }
    void TearDown() override
    {
        qerr_SetPrintHook(nullptr, nullptr);
        NodeTreeFrame::TearDown();
    }
    // The text of the report a parameter list leaves in its slot ("" for none).
    std::string SetAndReport(QguiPart *part, std::vector<QKeywordPair> pairs)
    {
        pairs.push_back({nullptr, 0});
        QErrReport *error = nullptr;
        qgui_SetParameterList(part, pairs.data(), &error);
        char *text = error != nullptr ? qerr_FormatErrorReport(error) : nullptr;
        std::string result = text != nullptr ? text : "";
        qmsc_HeapFree(text);
        qerr_DeleteErrorReportEx(&error);
        return result;
    }
};

TEST_F(EntryGuard, ParameterListReportsWhatTheRedrawThrew)
{
    struct Case {
        NodeTreeTitleProc title;
        const char *message;
    };
    const Case cases[] = {
        {TitleOutOfMemory, "qgui_NodeTreeSetParameters: Out of memory"},
        {TitleLogicError, "qgui_NodeTreeSetParameters: Unexpected internal failure"},
    };
    for (const Case &c : cases) {
        std::string report = SetAndReport(detail, {{"getnodetitle", QGUI_WORD(c.title)}});
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
    }
    // The view is still whole: with a sound callback it redraws as before.
    EXPECT_EQ(SetAndReport(detail, {{"getnodetitle", QGUI_WORD(TestTitle)}}), "");
    RebuildAndRedraw(detail);
    EXPECT_EQ(ScreenDiffersFromOffscreen(detail), 0);
}

TEST_F(EntryGuard, EventHandlerPrintsWhatACallbackThrew)
{
    Set(detail, {{"buttondowncallback", QGUI_WORD(ButtonDownOutOfMemory)}});
    const TreeItem &leaf = Detail()->items[2];
    Deliver(detail, QGUI_EVENT_PRESS, leaf.x + 2, leaf.y, 1);
    EXPECT_NE(printed.find("qgui_NodeTreeEvent: Out of memory"), std::string::npos) << printed;
}

}  // namespace
