// The editor's main window: menus, the signature table, the message line.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QStatusBar>
#include <QTableWidget>
#include <QUrl>

#include <cstdio>

#include "apps/editor/editor.h"

namespace {

// Closing the window by any route (Quit, the window manager) ends the tools
// first: they hold callbacks into this editor.
class EditorWindow : public QMainWindow {
public:
    explicit EditorWindow(Editor *owner) : editor(owner) {}
    // Not owned: EditorDestroy deletes this window first and the editor after it.
    Editor *editor;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // Ignoring the event keeps the window open. The question comes first so that a cancelled
        // close leaves the tools running and the settings unwritten.
        if (!EditorMayDiscardSet(editor)) return event->ignore();
        EditorSaveSettings(editor);
        EditorCloseTools(editor);
        event->accept();
    }
};

// The values are the table's column indexes and also index columnTitles, so both lists must keep
// the same order. COLUMN_COUNT has to stay last, as it sizes the table and the titles.
enum Column { NAME, POINTS, BANDS, COVARIANCE, INVERSE, COLOUR, COLUMN_COUNT };
const char *const columnTitles[COLUMN_COUNT] = {"Name", "Points", "Bands", "Covariance", "Inverse", "Colour"};

// Shows text that the library prints as an editor message; data is the editor registered in
// EditorCreate.
void EditorPrintHook(const char *text, void *data)
{
    EditorShowMessage(static_cast<Editor *>(data), text);
}

QTableWidgetItem *ReadOnlyItem(const QString &text)
{
    QTableWidgetItem *item = new QTableWidgetItem(text);
    // Leaving out ItemIsEditable is what blocks typing into the cell; FillRow adds it back for the
    // name.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem *ColourItem(const QSignature *signature)
{
    if (!signature->hasColour) return ReadOnlyItem("");
    // The components are fractions from 0 to 1, so red 1, green 0, blue 0 is shown as "#ff0000".
    QColor colour = QColor::fromRgbF(static_cast<float>(signature->colour.red),
                                     static_cast<float>(signature->colour.green),
                                     static_cast<float>(signature->colour.blue));
    QTableWidgetItem *item = ReadOnlyItem(colour.name());
    // A colour in the decoration role is drawn as a small swatch beside the text.
    item->setData(Qt::DecorationRole, colour);
    return item;
}

void FillRow(QTableWidget *table, int row, const QSignature *signature)
{
    QTableWidgetItem *name = ReadOnlyItem(QString::fromUtf8(signature->name ? signature->name : ""));
    // The name is the one editable cell, matching the itemChanged handler in BuildTable, which
    // ignores the other columns.
    name->setFlags(name->flags() | Qt::ItemIsEditable);
    // The table takes ownership of each item and deletes the one it replaces, so pointers to items
    // do not survive a refill.
    table->setItem(row, NAME, name);
    table->setItem(row, POINTS, ReadOnlyItem(QString::number(signature->pointCount)));
    table->setItem(row, BANDS, ReadOnlyItem(QString::number(signature->bandCount)));
    table->setItem(row, COVARIANCE, ReadOnlyItem(signature->covariance ? "yes" : "no"));
    // Asking for the inverse may have to compute it, which is why EditorFillTable has the whole
    // set's inverses computed before it fills rows.
    table->setItem(row, INVERSE, ReadOnlyItem(qsig_SignatureInverse(signature) ? "yes" : "no"));
    table->setItem(row, COLOUR, ColourItem(signature));
}

// Where a file dialog starts: the folder of the open file, else the last
// folder used.
QString DialogFolder(const Editor *editor)
{
    if (!editor->fileName.empty()) return QFileInfo(QString::fromStdString(editor->fileName)).path();
    return QString::fromStdString(editor->lastFolder);
}

void ChooseFileToOpen(Editor *editor)
{
    // Unsaved edits are settled before the dialog opens, so choosing Save there writes the file
    // even if the user then cancels opening another.
    if (!EditorMayDiscardSet(editor)) return;
    QString path = QFileDialog::getOpenFileName(editor->window, "Open signature file", DialogFolder(editor),
                                                "Signature files (*.qsig *.sig *.sli *.txt);;All files (*)");
    if (!path.isEmpty()) EditorOpenFile(editor, path.toStdString());
}

void ChooseFileToSave(Editor *editor)
{
    // Unlike EditorSave, this asks for a path every time, even when the open file is already in
    // the native format.
    if (!editor->set) return EditorShowMessage(editor, "There is no signature set to save.");
    QString path = QFileDialog::getSaveFileName(editor->window, "Save signatures", DialogFolder(editor),
                                                "sigarbor signatures (*.qsig);;All files (*)");
    if (!path.isEmpty()) EditorSaveFile(editor, path.toStdString());
}

void ShowAbout(Editor *editor)
{
    QMessageBox::about(editor->window, "About sigarbor edit", QString::fromStdString(EditorAboutText()));
}

void OpenDocumentation(Editor *editor)
{
    std::string path = EditorDocumentationPath();
    // An empty path short-circuits the call to the desktop, and the message below tells a missing
    // file from one that would not open.
    if (path.empty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))))
        EditorShowMessage(editor, path.empty() ? "The documentation is not installed."
                                               : "Cannot open the documentation: " + path);
}

QAction *AddAction(QMenu *menu, const char *name, const char *text, QKeySequence keys)
{
    QAction *action = menu->addAction(text);
    // The object name is for looking the action up from code and is not shown. An empty key
    // sequence, as About passes, gives no shortcut.
    action->setObjectName(name);
    action->setShortcut(keys);
    return action;
}

void BuildMenus(Editor *editor)
{
    QMenu *file = editor->window->menuBar()->addMenu("&File");
    QObject::connect(AddAction(file, "open", "&Open...", QKeySequence::Open), &QAction::triggered,
                     [editor] { ChooseFileToOpen(editor); });
    QObject::connect(AddAction(file, "newfromimage", "&New from image...", QKeySequence::New), &QAction::triggered,
                     [editor] { EditorChooseImage(editor); });
    editor->recentMenu = file->addMenu("Open &Recent");
    editor->recentMenu->setObjectName("recent");
    // Filled each time it opens, so files remembered or deleted since the last time are reflected.
    QObject::connect(editor->recentMenu, &QMenu::aboutToShow, [editor] { EditorFillRecentMenu(editor); });
    QObject::connect(AddAction(file, "save", "&Save", QKeySequence::Save), &QAction::triggered,
                     [editor] { EditorSave(editor); });
    QObject::connect(AddAction(file, "saveas", "Save &As...", QKeySequence::SaveAs), &QAction::triggered,
                     [editor] { ChooseFileToSave(editor); });
    file->addSeparator();
    QObject::connect(AddAction(file, "quit", "&Quit", QKeySequence::Quit), &QAction::triggered,
                     [editor] { editor->window->close(); });
    QMenu *edit = editor->window->menuBar()->addMenu("&Edit");
    editor->undoAction = AddAction(edit, "undo", "&Undo merge", QKeySequence::Undo);
    // Stays disabled until a merge leaves a set to go back to; AdoptMergedSet and EditorDropUndo
    // keep it in step with undoSet.
    editor->undoAction->setEnabled(false);
    QObject::connect(editor->undoAction, &QAction::triggered, [editor] { EditorUndoMerge(editor); });
    edit->addSeparator();
    editor->mergeAction = AddAction(edit, "merge", "&Merge selected classes", QKeySequence("Ctrl+M"));
    QObject::connect(editor->mergeAction, &QAction::triggered, [editor] { EditorMergeSelected(editor); });
    QMenu *tools = editor->window->menuBar()->addMenu("&Tools");
    editor->dendrogramAction = AddAction(tools, "dendrogram", "&Dendrogram...", QKeySequence("Ctrl+D"));
    QObject::connect(editor->dendrogramAction, &QAction::triggered, [editor] { EditorOpenTool(editor); });
    QMenu *help = editor->window->menuBar()->addMenu("&Help");
    QObject::connect(AddAction(help, "documentation", "&Documentation", QKeySequence::HelpContents),
                     &QAction::triggered, [editor] { OpenDocumentation(editor); });
    QObject::connect(AddAction(help, "about", "&About sigarbor edit", QKeySequence()), &QAction::triggered,
                     [editor] { ShowAbout(editor); });
}

void BuildTable(Editor *editor)
{
    QTableWidget *table = new QTableWidget(0, COLUMN_COUNT, editor->window);
    for (int c = 0; c < COLUMN_COUNT; ++c) table->setHorizontalHeaderItem(c, new QTableWidgetItem(columnTitles[c]));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    table->verticalHeader()->setDefaultSectionSize(22);
    // This signal fires for selections made by code as well as by the user.
    // EditorTableSelectionChanged tells them apart by applyingSelection, while EditorSelectRows
    // leaves that flag off on purpose so that the tools hear of it.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [editor] { EditorTableSelectionChanged(editor); });
    QObject::connect(table, &QTableWidget::itemChanged, [editor](QTableWidgetItem *item) {
        // Filling the table raises this signal too; without the filling test each refill would
        // queue renames of its own rows.
        if (editor->filling || item->column() != NAME) return;
        // Renaming refills the table; leave the item's own signal first.
        QMetaObject::invokeMethod(editor->table, [editor, row = item->row(), text = item->text().toStdString()] {
            // A refused rename, such as an empty name, leaves the typed text in the cell, so the
            // refill puts the stored name back. Row and text were captured by value because a
            // refill deletes the item.
            if (!EditorRenameSignature(editor, row, text)) EditorFillTable(editor);
        }, Qt::QueuedConnection);
    });
    editor->table = table;
    editor->window->setCentralWidget(table);
}

}  // namespace

Editor *EditorCreate()
{
    // The braces value-initialise the editor; later code tests pointers such as set and selection
    // for null before using or freeing them.
    Editor *editor = new Editor{};
    editor->showDialogs = true;
    editor->window = new EditorWindow(editor);
    editor->window->setObjectName("sigarboreditor");
    editor->window->resize(640, 420);
    BuildMenus(editor);
    BuildTable(editor);
    // Must exist before EditorUpdateTitle below, which writes the signature and band counts into
    // it.
    editor->message = new QLabel(editor->window);
    editor->window->statusBar()->addPermanentWidget(editor->message, 1);
    // Registered after the window is built, since a message needs it as a parent. The hook is one
    // setting for the library, so EditorDestroy clears it.
    qerr_SetPrintHook(EditorPrintHook, editor);
    EditorUpdateTitle(editor);
    return editor;
}

void EditorDestroy(Editor *editor)
{
    if (!editor) return;
    // The tools go first because their destroy callbacks still use the editor and its list of
    // tools.
    EditorCloseTools(editor);
    // Otherwise a later library message would reach the hook with a pointer to the freed editor.
    qerr_SetPrintHook(nullptr, nullptr);
    // Takes the menus, table and message label with it, as they are its children; the sets and
    // selection are not Qt objects and are freed separately.
    delete editor->window;
    if (editor->set) qsig_SignatureArrayDelete(editor->set, nullptr);
    if (editor->undoSet) qsig_SignatureArrayDelete(editor->undoSet, nullptr);
    if (editor->selection) qsel_SelectionDestroy(editor->selection);
    // The plug-in stays loaded: unloading a library that registered Qt
    // objects and static destructors is not worth the risk at exit.
    delete editor;
}

void EditorFillTable(Editor *editor)
{
    int count = editor->set ? editor->set->count : 0;
    // With this flag up, EditorTableSelectionChanged returns early, so clearing the rows does not
    // overwrite editor->selection. A caller that wants the rows highlighted again must reselect
    // them, as EditorRenameSignature does.
    editor->applyingSelection = true;
    editor->filling = true;
    editor->table->clearSelection();
    // Without a set the count is 0, which empties the table and skips the loop below.
    editor->table->setRowCount(count);
    // The Inverse column tells whether each class has one, which for a
    // pending inverse means computing it: long with many bands.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    qsig_SignatureArrayComputeInverses(editor->set, nullptr, nullptr);
    QApplication::restoreOverrideCursor();
    // Rows are numbered from 0, as the command line's --select, its CSV and
    // the memberships number the signatures, so a number read here can be
    // typed there.
    QStringList numbers;
    for (int row = 0; row < count; ++row) {
        FillRow(editor->table, row, qsig_SignatureAt(editor->set, row));
        numbers.append(QString::number(row));
    }
    editor->table->setVerticalHeaderLabels(numbers);
    editor->table->resizeColumnsToContents();
    editor->table->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    // Both flags must be lowered on every way out: an early return added above would leave the
    // table ignoring selections and renames.
    editor->filling = false;
    editor->applyingSelection = false;
}

void EditorUpdateTitle(Editor *editor)
{
    QString name = editor->fileName.empty() ? "no file" : QFileInfo(QString::fromStdString(editor->fileName)).fileName();
    // A leading "*" marks unsaved edits, as Linux editors do.
    editor->window->setWindowTitle(QString("sigarbor edit - %1%2").arg(editor->modified ? "*" : "", name));
    int count = editor->set ? editor->set->count : 0;
    int bands = editor->set ? editor->set->bandCount : 0;
    // Overwrites whatever the message line showed, which is why EditorMergeSelected sets its own
    // text only after the merged set is adopted.
    editor->message->setText(QString("%1 signatures, %2 bands").arg(count).arg(bands));
}

void EditorNote(const Editor *editor, const std::string &text)
{
    // Goes to standard error and only in verbose mode, so normal runs print nothing here.
    if (editor->verbose) std::fprintf(stderr, "sigarbor edit: %s\n", text.c_str());
}

std::string RowList(const std::vector<int> &rows)
{
    std::string text;
    // Rows 0, 2 and 5 give "0 2 5"; an empty list gives "none", so a note never ends in a blank.
    for (int row : rows) text += (text.empty() ? "" : " ") + std::to_string(row);
    return text.empty() ? "none" : text;
}

void EditorShowMessage(Editor *editor, const std::string &text)
{
    // Recorded before the showDialogs test, so messages can still be read from the editor when no
    // boxes are shown.
    editor->messages.push_back(text);
    EditorNote(editor, "message: " + text);
    if (!editor->showDialogs) return;
    // Not modal-blocking: the message may come from inside a plug-in call,
    // which must be allowed to return before the user reads it.
    // Over the window whose action failed: a tool's failed save belongs over
    // the tool, not over the editor.
    QWidget *parent = QApplication::activeWindow();
    // A box over a hidden window could go unseen, so the editor's window stands in.
    if (!parent || parent->isHidden()) parent = editor->window;
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, "sigarbor", QString::fromStdString(text),
                                       QMessageBox::Ok, parent);
    // open() returns at once, so the box outlives this function; it is on the heap and deletes
    // itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
