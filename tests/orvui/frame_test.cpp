/*
 * frame_test.cpp: frames realising their parts through a part class, growth
 * on resize, handlers and their argument texts, context, title, message
 * line, busy cursor and removal.
 */
#include "orvui_support.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>

using namespace orvui_test;

namespace {

const char kScript[] = R"qsl(
frame f {
    title "Parts"
    size 300 200
    messageline
    menubar {
        menu m "Menu" {
            item go "Go" { call alpha "lit" value w  call beta }
            check grid "Grid" { call gamma value grid }
            item bye "Bye" { call quit  call alpha "never" }
        }
    }
    number w at 0 0 size 80 24 range 2 1000 step 0.5 value 8 { call setdrawingwidth value w }
    canvas upper at 0 30 size 300 50 anchor left right top
    canvas rest at 0 84 size 300 116 anchor left right top bottom
    canvas corner at 280 180 size 20 20 anchor right bottom
    ondisplay { call setdrawingwidth value w }
}
)qsl";

struct FrameFixture : ::testing::Test {
    QguiScript *script = nullptr;
    QguiFrame *frame = nullptr;
    void SetUp() override {
        std::string error;
        script = Parse("parts.qsl", kScript, &error);
        ASSERT_NE(script, nullptr) << error;
        frame = qgui_PartFind(script, "f");
        Calls().clear();
        PartLog().clear();
    }
    void TearDown() override { qgui_ParseResultFree(script, nullptr); }
    QguiPart *Part(const char *name) { return qgui_FrameFindPart(frame, name); }
    /* Installs the recording class; the part learns its name from its first pair. */
    void Install(const char *name) {
        QguiPart *part = Part(name);
        part->partClass = &kRecordingClass;
        qgui_SetParameters(part, nullptr, "name", QGUI_WORD(name), "answer", QGUI_WORD(42), nullptr);
    }
    QAction *Action(const char *name) {
        auto *window = static_cast<QMainWindow *>(frame->part.nativeWindow);
        return window->findChild<QAction *>(name);
    }
};

TEST_F(FrameFixture, PartsAreCreatedMovedAndDestroyedThroughTheirClass) {
    Install("upper");
    Install("rest");
    QguiPart *top = Part("upper"); /* grows in width only */
    EXPECT_EQ(qgui_PartIsValid(top), 0); /* not before the frame is displayed */
    qgui_SetParameters(top, nullptr, "later", QGUI_WORD(7), nullptr);
    int value = 5;
    qgui_FrameContextSet(frame, &value, nullptr);
    qgui_FrameDisplay(frame, nullptr);
    qgut_ProcessEvents();
    EXPECT_NE(qgui_PartIsValid(top), 0);
    EXPECT_NE(qgut_PartCanvas(top), nullptr);
    qgui_SetParameters(top, nullptr, "after", QGUI_WORD(9), nullptr);
    EXPECT_EQ(PartLog(), (std::vector<std::string>{
                             "create upper answer=42 later=7",
                             "move upper 0 30 300 50",
                             "create rest answer=42",
                             "move rest 0 84 300 116",
                             "set upper after=9",
                         }));
    EXPECT_EQ(top->creationList, nullptr);
    PartLog().clear();
    qgut_FrameResize(frame, 400, 300);
    qgut_ProcessEvents();
    auto *content = static_cast<QWidget *>(top->nativeWindow)->parentWidget();
    int dx = content->width() - 300, dy = content->height() - 200;
    ASSERT_GT(dx, 0);
    ASSERT_GT(dy, 0);
    EXPECT_EQ(PartLog().back(), "move rest 0 84 " + std::to_string(300 + dx) + " " + std::to_string(116 + dy));
    QguiPart *corner = Part("corner"); /* a plain canvas moves with the corner */
    EXPECT_EQ(corner->x, 280 + dx);
    EXPECT_EQ(corner->y, 180 + dy);
    EXPECT_EQ(corner->width, 20);
    EXPECT_EQ(top->height, 50);
    EXPECT_EQ(top->width, 300 + dx);
    PartLog().clear();
    qgui_FrameRemove(frame, nullptr);
    EXPECT_EQ(PartLog(), (std::vector<std::string>{"destroy upper", "destroy rest"}));
    EXPECT_EQ(qgui_PartIsValid(top), 0);
    EXPECT_EQ(qgut_DisplayedFrames(nullptr, 0), 0);
}

TEST_F(FrameFixture, OnDisplayRunsOnceWithTheFieldValue) {
    int context = 0;
    qgui_FrameContextSet(frame, &context, nullptr);
    qgui_FrameDisplay(frame, nullptr);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].command, "setdrawingwidth");
    EXPECT_EQ(Calls()[0].args, std::vector<std::string>{"8"});
    EXPECT_EQ(Calls()[0].context, &context);
    EXPECT_TRUE(Calls()[0].terminated);
    qgui_FrameDisplay(frame, nullptr); /* already displayed: nothing runs again */
    EXPECT_EQ(Calls().size(), 1u);
    auto *spin = static_cast<QDoubleSpinBox *>(Part("w")->nativeWindow);
    spin->setValue(7.5);
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[1].args, std::vector<std::string>{"7.5"});
    spin->setValue(5000); /* kept inside the range */
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{"1000"});
}

TEST_F(FrameFixture, MenuItemsCallTheirCommandsWithTheCurrentContext) {
    int first = 1, second = 2;
    qgui_FrameContextSet(frame, &first, nullptr);
    qgui_FrameDisplay(frame, nullptr);
    Calls().clear();
    qgui_FrameContextSet(frame, &second, nullptr); /* read when the item is chosen */
    Action("go")->trigger();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].command, "alpha");
    EXPECT_EQ(Calls()[0].args, (std::vector<std::string>{"lit", "8"}));
    EXPECT_EQ(Calls()[0].context, &second);
    EXPECT_EQ(Calls()[1].command, "beta");
    EXPECT_TRUE(Calls()[1].args.empty()); /* argc 0 and argv[0] NULL */
    EXPECT_TRUE(Calls()[1].terminated);
    Action("grid")->trigger();
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{"1"});
    Action("grid")->trigger();
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{"0"});
}

/* A command that removes the frame ends the handler: later calls would act
 * on a closed window. */
TEST_F(FrameFixture, RemovingTheFrameFromItsOwnMenu) {
    qgui_FrameContextSet(frame, frame, nullptr);
    qgui_FrameDisplay(frame, nullptr);
    Calls().clear();
    Action("bye")->trigger();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].command, "quit");
    EXPECT_EQ(qgut_DisplayedFrames(nullptr, 0), 0);
    qgut_ProcessEvents(); /* the window's deferred deletion is safe */
    qgui_FrameDisplay(frame, nullptr); /* a removed frame can be shown again */
    EXPECT_EQ(qgut_DisplayedFrames(nullptr, 0), 1);
}

TEST_F(FrameFixture, TitleMessageLineAndBusyCursor) {
    qgui_FrameDisplay(frame, nullptr);
    std::string title = "Dendrogram Tool (x.sig)";
    qgux_FrameSetTitle(frame, title.c_str());
    title[0] = 'X'; /* the toolkit copied it */
    EXPECT_STREQ(qgut_FrameTitle(frame), "Dendrogram Tool (x.sig)");
    EXPECT_EQ(static_cast<QWidget *>(frame->part.nativeWindow)->windowTitle().toStdString(), "Dendrogram Tool (x.sig)");
    qgui_FrameMessageDisplay(frame, "  12.5000");
    EXPECT_STREQ(qgut_FrameMessage(frame), "  12.5000");
    auto *window = static_cast<QMainWindow *>(frame->part.nativeWindow);
    auto *label = window->findChild<QWidget *>("messageline");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    qgux_CASetBusy(frame, 1);
    qgux_CASetBusy(frame, 1);
    qgux_CASetBusy(frame, 0);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    qgux_CASetBusy(frame, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    qgux_CASetBusy(frame, 1);
    qgui_FrameRemove(frame, nullptr); /* removal ends a busy state */
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FrameFixture, ParametersOfAPartNeverCreatedAreFreed) {
    long before = qmsc_HeapLiveBlocks();
    qgui_SetParameters(Part("upper"), nullptr, "k", QGUI_WORD(1), nullptr);
    EXPECT_GT(qmsc_HeapLiveBlocks(), before);
    qgui_FrameDisplay(frame, nullptr); /* no class: the toolkit keeps the list */
    qgui_FrameRemove(frame, nullptr);
    EXPECT_EQ(qmsc_HeapLiveBlocks(), before);
}

}  // namespace

namespace {

/* The Dendrogram Tool's script: the drawing width reaches its command when
 * the frame is first shown, radio items call with their keyword, and file
 * dialogs give the chosen path or, cancelled, call nothing. */
struct DendrogramScript : ::testing::Test {
    QguiScript *script = nullptr;
    QguiFrame *frame = nullptr;
    void SetUp() override {
        StartToolkit();
        QErrReport *slot = nullptr;
        script = qgui_ParseVa(nullptr, "dendogram.qsl", qgui_GetTheRoot()->display, &slot, 1, kCommands, nullptr);
        ASSERT_NE(script, nullptr) << TakeError(&slot);
        frame = qgui_PartFind(script, "dendogramframe");
        Calls().clear();
    }
    void TearDown() override { qgui_ParseResultFree(script, nullptr); }
    QAction *Action(const char *name) {
        return static_cast<QMainWindow *>(frame->part.nativeWindow)->findChild<QAction *>(name);
    }
};

/* Hands the next modal dialog of type Dialog to answer. On a loaded machine
 * the dialog may not be the active modal widget yet when the first timer
 * fires, so keep looking (for a bounded while) instead of leaving a dialog
 * nobody answers. */
template <typename Dialog>
void AnswerModal(std::function<void(Dialog *)> answer, int attemptsLeft = 2000) {
    QTimer::singleShot(attemptsLeft == 2000 ? 0 : 5, [answer, attemptsLeft] {
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (attemptsLeft > 0) AnswerModal<Dialog>(answer, attemptsLeft - 1);
            return;
        }
        answer(dialog);
    });
}

/* Answers the next file dialog: cancels it, or chooses path. */
void AnswerDialog(const QString &path) {
    AnswerModal<QFileDialog>([path](QFileDialog *dialog) {
        if (path.isEmpty()) return dialog->reject();
        // Qt's selectFile leaves the name field alone while it has the focus.
        if (QWidget *focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept"); /* a slot, protected in C++ */
    });
}

/* Answers the next input dialog with text, or cancels it for an empty text. */
void AnswerInput(const QString &text) {
    AnswerModal<QInputDialog>([text](QInputDialog *dialog) {
        if (text.isEmpty()) return dialog->reject();
        dialog->setTextValue(text);
        dialog->accept();
    });
}

/* The Cut menu asks for its number and hands the typed text, trimmed; a
 * cancelled or empty answer calls nothing. */
TEST_F(DendrogramScript, AskGivesTheTypedTextOrCallsNothing) {
    qgui_FrameDisplay(frame, nullptr);
    struct Row { const char *item, *typed, *command, *text; } rows[] = {
        {"cutheight", " 12.5 ", "cutatheight", "12.5"},
        {"cutcount", "4", "cutintoclusters", "4"},
        {"cutcount", "", nullptr, nullptr},
        {"cutheight", "   ", nullptr, nullptr},
    };
    for (const Row &r : rows) {
        Calls().clear();
        AnswerInput(r.typed);
        Action(r.item)->trigger();
        if (!r.command) {
            EXPECT_TRUE(Calls().empty()) << r.item << " '" << r.typed << "'";
            continue;
        }
        ASSERT_EQ(Calls().size(), 1u) << r.item;
        EXPECT_EQ(Calls()[0].command, r.command);
        EXPECT_EQ(Calls()[0].args, std::vector<std::string>{r.text});
    }
    Calls().clear();
    Action("cutoff")->trigger();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].command, "cutnone");
    Action("classcolours")->trigger();
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{"1"});
    Action("classcolours")->trigger();
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{"0"});
}

TEST_F(DendrogramScript, CommandsAndTheirArgumentTexts) {
    int tool = 0;
    qgui_FrameContextSet(frame, &tool, nullptr);
    qgui_FrameDisplay(frame, nullptr);
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].command, "setdrawingwidth");
    EXPECT_EQ(Calls()[0].args, std::vector<std::string>{"8"});
    struct Row { const char *item, *command, *keyword; } rows[] = {
        {"distsam", "setdistance", "distsam"},
        {"distdivergence", "setdistance", "distdivergence"},
        {"agglomwards", "setagglomeration", "agglomwards"},
        {"originminimum", "setorigin", "originminimum"},
    };
    for (const Row &r : rows) {
        Calls().clear();
        ASSERT_NE(Action(r.item), nullptr) << r.item;
        Action(r.item)->trigger();
        ASSERT_EQ(Calls().size(), 1u) << r.item;
        EXPECT_EQ(Calls()[0].command, r.command);
        EXPECT_EQ(Calls()[0].args, std::vector<std::string>{r.keyword});
        EXPECT_EQ(Calls()[0].context, &tool);
        int enabled, checked;
        qgut_MenuItemState(frame, r.item, &enabled, &checked);
        EXPECT_EQ(checked, 1) << r.item;
    }
    int enabled, checked;
    qgut_MenuItemState(frame, "disteuclidean", &enabled, &checked);
    EXPECT_EQ(checked, 0); /* radio items of one menu exclude each other */
}

/* A batch run sets the width through the command, then shows it in the field
 * without calling the command a second time. */
TEST_F(DendrogramScript, FieldShowsAValueWithoutCallingItsCommand) {
    qgui_FrameDisplay(frame, nullptr);
    Calls().clear();
    EXPECT_EQ(qgut_FrameShowNumber(frame, "drawingwidth", 12.5), 0);
    EXPECT_TRUE(Calls().empty());
    auto *spin = static_cast<QMainWindow *>(frame->part.nativeWindow)->findChild<QDoubleSpinBox *>();
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 12.5);
    EXPECT_EQ(qgut_FrameShowNumber(frame, "nosuchfield", 3.0), -1);
    spin->setValue(9.0); /* the user's own change still calls */
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].args, std::vector<std::string>{"9"});
}

TEST_F(DendrogramScript, FileDialogsGiveThePathOrCallNothing) {
    qgui_FrameDisplay(frame, nullptr);
    Calls().clear();
    AnswerDialog("");
    Action("savepostscript")->trigger();
    EXPECT_TRUE(Calls().empty());
    QTemporaryDir dir;
    QString path = dir.path() + "/tree.ps";
    AnswerDialog(path);
    Action("savepostscript")->trigger();
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].command, "savetopostscript");
    EXPECT_EQ(Calls()[0].args, std::vector<std::string>{path.toStdString()});
    AnswerDialog(dir.path() + "/named"); /* a name without extension gets the filter's */
    Action("saveeps")->trigger();
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{(dir.path() + "/named.eps").toStdString()});
    QString present = dir.path() + "/present.sig";
    QFile(present).open(QIODevice::WriteOnly);
    AnswerDialog(present);
    Action("openfile_item")->trigger();
    EXPECT_EQ(Calls().back().command, "opensignaturefile");
    EXPECT_EQ(Calls().back().args, std::vector<std::string>{present.toStdString()});
}

}  // namespace
