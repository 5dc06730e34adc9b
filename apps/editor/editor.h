// The signature editor of `sigarbor edit`: a table of the open signature
// set, and the Dendrogram Tool windows it opens through the plug-in.
// Everything runs on the GUI thread; an Editor lives from EditorCreate to
// EditorDestroy, and its pieces can be driven in-process (the tests do).
#ifndef SIGARBOR_APPS_EDITOR_H
#define SIGARBOR_APPS_EDITOR_H

#include <list>
#include <string>
#include <vector>

#include "orvix.h"
#include "apps/editor/plugin_loader.h"

class QMainWindow;
class QTableWidget;
class QLabel;
class QAction;
class QMenu;
struct Editor;

// One open tool instance. The record's address is the data pointer of the
// tool's callbacks, so it stays put (a std::list node) until the tool's
// destroy callback removes it.
struct EditorTool {
    Editor *editor;
    QdenTool *tool;  // the plug-in's tool instance; owned by the plug-in
};

struct Editor {
    QMainWindow *window;          // owned; deleted by EditorDestroy
    QTableWidget *table;          // child of window
    QLabel *message;              // message line, child of window
    QAction *dendrogramAction;    // "Dendrogram...", child of window
    QAction *mergeAction;         // "Merge selected classes", child of window
    QAction *undoAction;          // "Undo merge", enabled while undoSet is kept
    QMenu *recentMenu;            // File > Open Recent, child of window
    QSignatureSet *set;           // the set being edited, or null; owned
    std::string fileName;         // file the set came from, "" when none
    bool modified;                // the set differs from fileName (edits not saved yet)
    bool useSettings;             // remember geometry, last folder and recent files (QSettings)
    std::string lastFolder;       // where the file dialogs start
    QSelection *selection;        // selected rows, one bit per signature; owned
    QSignatureSet *undoSet;       // the set before the last merge, or null; owned
    std::vector<int> undoRows;    // the rows that merge pooled, selected again by undo
    bool undoModified;            // the modified mark before the merge
    DendrogramPlugin plugin;      // loaded at the first "Dendrogram..."
    std::list<EditorTool> tools;  // open tool instances, oldest first
    bool applyingSelection;       // the table is being set from a selection, not by the user
    bool filling;                 // the table is being filled from the set
    bool showDialogs;             // false: messages are only recorded (batch, tests)
    bool verbose;                 // note tool and selection events on standard error
    std::vector<std::string> messages;  // every message meant for a dialog, oldest first
};

// A new editor window (not yet shown) with an empty table; installs the
// error print hook so that reports printed by the plug-in reach a dialog.
// qgui_Initialize must have run with the application's QApplication.
Editor *EditorCreate();

// Closes every tool, removes the print hook and frees the editor.
void EditorDestroy(Editor *editor);

// Reads path (any format orvix reads) and makes it the edited set; open
// tools get the new set and an empty selection. On failure the editor keeps
// its set and shows the reason; returns false.
bool EditorOpenFile(Editor *editor, const std::string &path);

// Trains a set from image and its training areas (as `sigarbor train`
// does) and makes it the edited set, unsaved and without a file; a modal
// progress dialog shows while the image is read when dialogs are shown.
// Warnings of the training are shown together in one message. On failure
// the editor keeps its set and shows the reason; returns false.
bool EditorNewFromImage(Editor *editor, const std::string &image, const std::string &training);

// File > New from image...: asks for the image, then the training areas.
void EditorChooseImage(Editor *editor);

// Writes the set in the native format, which then becomes the editor's
// file (the tools' titles follow); false and a dialog on failure.
bool EditorSaveFile(Editor *editor, const std::string &path);

// File > Save: writes the set over its own file when that file is in the
// native format; otherwise (a GRASS or ENVI file, or none) asks for a name
// as Save As does, so another tool's file is never silently rewritten in
// another format. False when nothing was saved.
bool EditorSave(Editor *editor);

// Marks the set as changed (or saved) and updates the title's mark.
void EditorSetModified(Editor *editor, bool modified);

// Before the set is replaced or the window closes: with unsaved edits, asks
// "Save", "Discard" or "Cancel" (a modal question whose object name is
// "savechanges"). True when the caller may go on: nothing to save, the
// set was saved, or the user chose Discard.
bool EditorMayDiscardSet(Editor *editor);

// Renames signature row of the set (a double click on its name in the
// table does the same) and hands the changed set to the open tools. False
// for a row out of range or an empty name.
bool EditorRenameSignature(Editor *editor, int row, const std::string &name);

// Pools the selected rows (two or more) into one row in the place of the
// first, named by their names joined with "+"; the pooled row is selected
// and the open tools get the new set. The set before is kept for one undo.
// False and a message when fewer than two rows are selected or pooling fails.
bool EditorMergeSelected(Editor *editor);

// Puts back the set of the last merge, its pooled rows selected; false when
// there is nothing to undo. Opening a file or renaming drops the undo.
bool EditorUndoMerge(Editor *editor);

// Opens one more Dendrogram Tool on the edited set, loading the plug-in at
// first use. Returns the tool instance, or null after a dialog that says
// which library or export is missing.
void *EditorOpenTool(Editor *editor);

// Destroys every open tool instance (each one's destroy callback removes it).
void EditorCloseTools(Editor *editor);

// Selects exactly these rows in the table, which tells every open tool.
void EditorSelectRows(Editor *editor, const std::vector<int> &rows);
std::vector<int> EditorSelectedRows(const Editor *editor);

// Shows text in a dialog (when showDialogs) and records it in messages.
void EditorShowMessage(Editor *editor, const std::string &text);

// With verbose set, prints "sigarbor edit: TEXT" on standard error.
void EditorNote(const Editor *editor, const std::string &text);
// "2 3 7", for notes.
std::string RowList(const std::vector<int> &rows);

// Settings kept between runs when useSettings is set: window geometry, the
// folder of the last file and the recent files, newest first (at most
// editorRecentLimit; files that no longer exist are dropped).
constexpr int editorRecentLimit = 8;
void EditorRestoreSettings(Editor *editor);
void EditorSaveSettings(const Editor *editor);
std::vector<std::string> EditorRecentFiles();
void EditorRememberFile(Editor *editor, const std::string &path);

// Help > About's text and the documentation Help > Documentation opens
// ("" when no documentation is installed or in the source tree).
std::string EditorAboutText();
std::string EditorDocumentationPath();

// Internal to the editor's files.
void EditorFillRecentMenu(Editor *editor);
void EditorFillTable(Editor *editor);
void EditorTableSelectionChanged(Editor *editor);
void EditorUpdateTitle(Editor *editor);
// The set changed under the tools: they get a fresh copy and the selection.
void EditorReloadTools(Editor *editor);
// Makes set (now owned by the editor) the edited set, read from path ("" for
// none: the set is then unsaved); the tools get it with an empty selection.
void EditorAdoptSet(Editor *editor, QSignatureSet *set, const std::string &path);
// Forgets the set kept for undo.
void EditorDropUndo(Editor *editor);

#endif
