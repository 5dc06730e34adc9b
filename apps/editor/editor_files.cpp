// Opening and saving the editor's signature set.
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include "apps/editor/editor.h"
#include "apps/editor/error_text.h"

// Reads, adopts, renames and saves the signature set that the table, the title and the open tools
// share through the Editor record. Opening reads a file first and hands over to EditorAdoptSet
// only on success, so a failed read leaves the current set in place. Saving rewrites a file in
// place only if it already has the native header; otherwise it asks for a path. Changes end in
// EditorReloadTools, which passes the tools the current set and selection.
bool EditorOpenFile(Editor *editor, const std::string &path)
{
    QErrReport *report = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path.c_str(), "Signature_Array", &scratch, qint_GetInit(), &report);
    if (!set) {
        EditorShowMessage(editor, "Cannot open '" + path + "':\n" + TakeUserText(&report, "no signatures", path));
        return false;
    }
    // A report can accompany a successful read; it is freed here without being shown.
    if (report) qerr_DeleteErrorReportEx(&report);
    EditorAdoptSet(editor, set, path);
    EditorRememberFile(editor, path);
    return true;
}

// Takes ownership of set, which must not be null because its count sizes the new selection.
void EditorAdoptSet(Editor *editor, QSignatureSet *set, const std::string &path)
{
    if (editor->set) qsig_SignatureArrayDelete(editor->set, nullptr);
    // The undo copy and its row numbers belong to the replaced set.
    EditorDropUndo(editor);
    editor->set = set;
    editor->fileName = path;
    if (editor->selection) qsel_SelectionDestroy(editor->selection);
    editor->selection = qsel_SelectionCreate(set->count);
    editor->modified = path.empty();  // a set that came from no file is unsaved
    EditorFillTable(editor);
    EditorUpdateTitle(editor);
    // The tools' old selection bits would apply by index to the new set: they get the empty one.
    EditorReloadTools(editor);
}

void EditorReloadTools(Editor *editor)
{
    // Signatures go first, since selection bits are row indices into the loaded set.
    for (EditorTool &entry : editor->tools) {
        editor->plugin.loadSignatures(entry.tool, editor->set, editor->fileName.c_str());
        editor->plugin.selectionSet(entry.tool, editor->selection);
    }
}

bool EditorRenameSignature(Editor *editor, int row, const std::string &name)
{
    QSignature *signature = editor->set ? qsig_SignatureAt(editor->set, row) : nullptr;
    if (!signature || name.empty()) return false;
    // The name lives on the library's heap, so its replacement comes from qstr_Duplicate, not from
    // the std::string's buffer.
    qmsc_HeapFree(signature->name);
    signature->name = qstr_Duplicate(name.c_str());
    // Undoing an earlier merge would bring back a set without this new name.
    EditorDropUndo(editor);
    EditorFillTable(editor);
    // Turns the selection bits back into table rows after the refill: bits 1 and 4 give {1, 4}.
    std::vector<int> rows;
    for (int i = 0; i < editor->set->count; ++i)
        if (qsel_SelectionIsSet(editor->selection, i)) rows.push_back(i);
    EditorSelectRows(editor, rows);
    EditorSetModified(editor, true);
    EditorReloadTools(editor);
    return true;
}

bool EditorSaveFile(Editor *editor, const std::string &path)
{
    if (!editor->set) return false;
    QErrReport *report = nullptr;
    // A report counts as failure even when the result is 0; name and modified flag then stay as
    // they were.
    if (qsig_SignatureArrayWrite(editor->set, path.c_str(), &report) != 0 || report) {
        EditorShowMessage(editor, "Cannot save '" + path + "':\n" + TakeUserText(&report, "write failed", path));
        return false;
    }
    editor->fileName = path;
    editor->modified = false;
    EditorRememberFile(editor, path);
    EditorUpdateTitle(editor);
    EditorReloadTools(editor);
    return true;
}

namespace {

// Whether path holds our own format, which Save may rewrite in place.
bool IsNativeFile(const std::string &path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // The header is exactly 21 bytes; a shorter file yields fewer bytes and compares unequal.
    return file.read(21) == "sigarbor-signatures 1";
}

}  // namespace

bool EditorSave(Editor *editor)
{
    if (!editor->set) return false;
    if (!editor->fileName.empty() && IsNativeFile(editor->fileName)) return EditorSaveFile(editor, editor->fileName);
    QString start = QString::fromStdString(editor->lastFolder);
    // Proposed beside the file it came from: a bare name would start the
    // dialog in whatever folder the editor was started from.
    if (!editor->fileName.empty()) {
        QFileInfo from(QString::fromStdString(editor->fileName));
        // For example, /data/a.b.txt proposes /data/a.b.qsig, as only the last suffix is dropped.
        start = from.absoluteDir().filePath(from.completeBaseName() + ".qsig");
    }
    QString path = QFileDialog::getSaveFileName(editor->window, "Save signatures", start,
                                                "sigarbor signatures (*.qsig);;All files (*)");
    // A cancelled dialog returns an empty path, reported as not saved.
    return !path.isEmpty() && EditorSaveFile(editor, path.toStdString());
}

void EditorSetModified(Editor *editor, bool modified)
{
    editor->modified = modified;
    EditorUpdateTitle(editor);
}

bool EditorMayDiscardSet(Editor *editor)
{
    if (!editor->modified || !editor->set) return true;
    QMessageBox box(QMessageBox::Question, "sigarbor edit", "The signatures have unsaved changes.",
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, editor->window);
    box.setObjectName("savechanges");
    box.setInformativeText("Save them before going on?");
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    // A failed or cancelled save returns false, so the caller keeps the set.
    case QMessageBox::Save: return EditorSave(editor);
    case QMessageBox::Discard: return true;
    default: return false;
    }
}
