// The editor's files as a user meets them, through its real widgets
// offscreen: the modified mark, Save, the question before edits are lost,
// and the recent files.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/editor/editor.h"
#include "editor_fixture.h"
#include "tests/support/full_disk.h"
#include "platform/orvui/orvui_testing.h"

namespace {

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Copy(const std::string &from, const std::string &to)
{
    std::ofstream(to, std::ios::binary) << ReadWhole(from);
}

// Pollers still waiting for a dialog; a test that expects none stops them.
std::vector<QTimer *> waiting;

void StopWaiting()
{
    for (QTimer *poll : waiting) delete poll;
    waiting.clear();
}

// Runs answer on the next modal dialog as soon as it is up (the dialog's
// exec runs its own event loop, in which the timer fires).
void WhenModal(std::function<void(QWidget *)> answer)
{
    QTimer *poll = new QTimer;
    waiting.push_back(poll);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) return;
        poll->stop();
        std::erase(waiting, poll);
        poll->deleteLater();
        answer(modal);
    });
    poll->start(10);
}

// Answers the next "savechanges" question with button; records that it came.
void AnswerQuestion(QMessageBox::StandardButton button, bool *asked)
{
    *asked = false;
    WhenModal([button, asked](QWidget *modal) {
        QMessageBox *box = qobject_cast<QMessageBox *>(modal);
        if (!box || box->objectName() != "savechanges") {
            modal->close();
            return;
        }
        *asked = true;
        box->button(button)->click();
    });
}

// Chooses path in the next file dialog; *proposed gets what it offered.
void AnswerFileDialog(const std::string &path, std::string *proposed)
{
    WhenModal([path, proposed](QWidget *modal) {
        QFileDialog *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog) {
            modal->close();
            return;
        }
        *proposed = dialog->selectedFiles().value(0).toStdString();
        // Qt's selectFile leaves the name field alone while it has the focus.
        if (QWidget *focused = dialog->focusWidget()) focused->clearFocus();
        dialog->selectFile(QString::fromStdString(path));
        static_cast<QDialog *>(dialog)->accept();
    });
}

class EditorFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(StartToolkit(), "");
        folder = TempDir();
        // A settings store of this test's own, so nothing leaks into the
        // user's or between tests.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder + "/config"));
        QSettings("sigarbor", "sigarbor edit").clear();
        editor = EditorCreate();
        editor->showDialogs = false;
        editor->window->show();
        file = folder + "/six.qsig";
        Copy(SamplePath("landcover-6.qsig"), file);
        ASSERT_TRUE(EditorOpenFile(editor, file));
    }
    void TearDown() override
    {
        StopWaiting();
        EditorDestroy(editor);
        qgut_ProcessEvents();
    }
    void Trigger(const char *action) { editor->window->findChild<QAction *>(action)->trigger(); }
    // Renames row 0 the way a user does: typing into the name cell.
    void RenameFirstRow(const char *name)
    {
        editor->table->item(0, 0)->setText(name);
        qgut_ProcessEvents();
    }
    std::string Title() { return editor->window->windowTitle().toStdString(); }

    Editor *editor = nullptr;
    std::string folder, file;
};

TEST_F(EditorFilesTest, AnEditMarksTheTitleAndSaveWritesTheFileInPlace)
{
    EXPECT_EQ(Title(), "sigarbor edit - six.qsig");
    RenameFirstRow("open_water");
    EXPECT_EQ(Title(), "sigarbor edit - *six.qsig");
    Trigger("save");
    EXPECT_EQ(Title(), "sigarbor edit - six.qsig");
    EXPECT_NE(ReadWhole(file).find("open_water"), std::string::npos);
}

// A GRASS file is not rewritten in the native format under its own name:
// Save asks for a name, and the GRASS file stays as it was.
TEST_F(EditorFilesTest, SaveOfAnotherToolsFileAsksForANativeName)
{
    std::string grass = folder + "/sig";
    Copy(SourceDir() + "/samples/grass/grass82_sig_4bands_6classes.sig", grass);
    std::string before = ReadWhole(grass);
    ASSERT_TRUE(EditorOpenFile(editor, grass));
    RenameFirstRow("open_water");
    std::string proposed;
    AnswerFileDialog(folder + "/renamed.qsig", &proposed);
    Trigger("save");
    EXPECT_EQ(proposed, folder + "/sig.qsig");  // beside the file, not in the folder we were started from
    EXPECT_EQ(ReadWhole(grass), before);
    EXPECT_NE(ReadWhole(folder + "/renamed.qsig").find("open_water"), std::string::npos);
    EXPECT_EQ(Title(), "sigarbor edit - renamed.qsig");
}

// Save As onto a named pipe: refused at once (opening a pipe that nobody
// reads would block the whole editor), the pipe left as it was.
TEST_F(EditorFilesTest, SaveOntoANamedPipeIsRefusedWithoutWaiting)
{
    std::string fifo = folder + "/pipe.qsig";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    editor->messages.clear();
    EXPECT_FALSE(EditorSaveFile(editor, fifo));
    ASSERT_EQ(editor->messages.size(), 1u);
    EXPECT_EQ(editor->messages[0], "Cannot save '" + fifo + "':\nit is a named pipe, not a regular file");
    struct stat info {};
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Title(), "sigarbor edit - six.qsig");
}

// Save onto a full disk (a small tmpfs filled to the last byte; needs root
// to mount): the dialog says why, the file on the disk is the old one, whole.
TEST_F(EditorFilesTest, SaveOntoAFullDiskKeepsTheOldFile)
{
    FullDisk disk(256);
    if (disk.path().empty()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    std::string saved = disk.path() + "/six.qsig";
    Copy(file, saved);
    std::string before = ReadWhole(saved);
    ASSERT_TRUE(EditorOpenFile(editor, saved));
    RenameFirstRow("open_water_with_a_much_longer_name_than_before");
    disk.Fill();
    editor->messages.clear();
    EXPECT_FALSE(EditorSaveFile(editor, saved));
    ASSERT_EQ(editor->messages.size(), 1u);
    EXPECT_EQ(editor->messages[0], "Cannot save '" + saved + "':\nNo space left on device");
    EXPECT_EQ(ReadWhole(saved), before);
    EXPECT_EQ(Title(), "sigarbor edit - *six.qsig");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(disk.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "six.qsig"}));
    EditorOpenFile(editor, file);  // let go of the disk before it is unmounted
}

TEST_F(EditorFilesTest, QuitWithUnsavedEditsAsksFirst)
{
    struct Case {
        QMessageBox::StandardButton answer;
        bool closes;
        bool saved;
    };
    const Case cases[] = {
        {QMessageBox::Cancel, false, false},
        {QMessageBox::Discard, true, false},
        {QMessageBox::Save, true, true},
    };
    for (const Case &c : cases) {
        editor->window->show();
        ASSERT_TRUE(EditorOpenFile(editor, file));
        RenameFirstRow("renamed_before_quit");
        ASSERT_NE(EditorOpenTool(editor), nullptr);
        bool asked = false;
        AnswerQuestion(c.answer, &asked);
        Trigger("quit");
        qgut_ProcessEvents();
        EXPECT_TRUE(asked);
        EXPECT_EQ(editor->window->isVisible(), !c.closes) << c.answer;
        EXPECT_EQ(editor->tools.empty(), c.closes) << c.answer;
        EXPECT_EQ(ReadWhole(file).find("renamed_before_quit") != std::string::npos, c.saved) << c.answer;
        EditorCloseTools(editor);
    }
}

TEST_F(EditorFilesTest, QuitWithoutEditsDoesNotAsk)
{
    bool asked = false;
    AnswerQuestion(QMessageBox::Cancel, &asked);
    Trigger("quit");
    qgut_ProcessEvents();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(editor->window->isVisible());
}

TEST_F(EditorFilesTest, OpeningAnotherFileWithUnsavedEditsCanBeCancelled)
{
    RenameFirstRow("kept_name");
    bool asked = false;
    AnswerQuestion(QMessageBox::Cancel, &asked);
    Trigger("open");
    qgut_ProcessEvents();
    EXPECT_TRUE(asked);
    EXPECT_EQ(editor->fileName, file);
    EXPECT_EQ(editor->table->item(0, 0)->text().toStdString(), "kept_name");
    EXPECT_EQ(Title(), "sigarbor edit - *six.qsig");
}

TEST_F(EditorFilesTest, RecentFilesNewestFirstAndOpenFromTheMenu)
{
    editor->useSettings = true;
    std::string forty = folder + "/forty.qsig";
    Copy(SamplePath("landcover-40.qsig"), forty);
    ASSERT_TRUE(EditorOpenFile(editor, file));
    ASSERT_TRUE(EditorOpenFile(editor, forty));
    ASSERT_TRUE(EditorOpenFile(editor, file));
    std::vector<std::string> recent = EditorRecentFiles();
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0], QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString());
    EXPECT_EQ(recent[1], QFileInfo(QString::fromStdString(forty)).absoluteFilePath().toStdString());

    EditorFillRecentMenu(editor);
    QList<QAction *> entries = editor->recentMenu->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1]->text().toStdString(), "&2 forty.qsig");
    entries[1]->trigger();
    EXPECT_EQ(editor->set->count, 40);

    // A file that went away is dropped from the list.
    QFile::remove(QString::fromStdString(forty));
    EXPECT_EQ(EditorRecentFiles().size(), 1u);
}

TEST_F(EditorFilesTest, GeometryAndFolderComeBackInTheNextSession)
{
    editor->useSettings = true;
    editor->window->resize(700, 480);
    editor->window->close();
    qgut_ProcessEvents();
    Editor *next = EditorCreate();
    next->useSettings = true;
    EditorRestoreSettings(next);
    EXPECT_EQ(next->window->size(), QSize(700, 480));
    EXPECT_EQ(next->lastFolder, QFileInfo(QString::fromStdString(file)).absolutePath().toStdString());
    EditorDestroy(next);
}

TEST(EditorHelp, AboutNamesVersionLicenceAndFormatsAndTheDocumentationIsThere)
{
    std::string about = EditorAboutText();
    for (const char *part : {"sigarbor 0.", "Licence:", "GRASS GIS", "ENVI", ".qsig"})
        EXPECT_NE(about.find(part), std::string::npos) << part;
    std::string docs = EditorDocumentationPath();
    ASSERT_FALSE(docs.empty());
    EXPECT_NE(ReadWhole(docs).find("sigarbor"), std::string::npos);
}

}  // namespace

namespace {

// The table numbers rows from 0, as `sigarbor render --select` and the
// command line's CSV number the signatures.
TEST_F(EditorFilesTest, RowNumbersMatchTheCommandLine)
{
    ASSERT_EQ(editor->table->rowCount(), 6);
    EXPECT_EQ(editor->table->verticalHeaderItem(0)->text().toStdString(), "0");
    EXPECT_EQ(editor->table->verticalHeaderItem(5)->text().toStdString(), "5");
}

}  // namespace
