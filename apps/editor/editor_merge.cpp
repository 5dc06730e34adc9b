// Merging the selected classes of the editor's set into one pooled class,
// and the one level of undo that puts them back.
#include <QAction>
#include <QLabel>

#include "analysis/pooling.h"
#include "apps/editor/editor.h"
#include "apps/editor/error_text.h"

namespace {

// Makes set (owned from now on) the edited set, tells the tools, and selects rows.
void AdoptMergedSet(Editor *editor, QSignatureSet *set, const std::vector<int> &rows, bool modified)
{
    if (editor->set) qsig_SignatureArrayDelete(editor->set, nullptr);
    editor->set = set;
    if (editor->selection) qsel_SelectionDestroy(editor->selection);
    editor->selection = qsel_SelectionCreate(set->count);
    EditorFillTable(editor);
    EditorSetModified(editor, modified);
    EditorReloadTools(editor);    // the new set with an empty selection
    EditorSelectRows(editor, rows);  // then the rows, in the table and the tools
    editor->undoAction->setEnabled(editor->undoSet != nullptr);
}

}  // namespace

bool EditorMergeSelected(Editor *editor)
{
    std::vector<int> rows = EditorSelectedRows(editor);
    if (!editor->set || rows.size() < 2) {
        EditorShowMessage(editor, "Select two or more classes to merge.");
        return false;
    }
    QErrReport *report = nullptr;
    QSignatureSet *merged = MergeSignatureGroups(editor->set, {MergeGroup{rows, ""}}, &report);
    if (!merged) {
        EditorShowMessage(editor, TakeUserText(&report, "The classes could not be merged."));
        return false;
    }
    EditorDropUndo(editor);
    editor->undoSet = editor->set;  // kept, not freed, by the adoption below
    editor->set = nullptr;
    editor->undoRows = rows;
    editor->undoModified = editor->modified;
    AdoptMergedSet(editor, merged, {rows.front()}, true);
    const QSignature *pooled = qsig_SignatureAt(editor->set, rows.front());
    editor->message->setText(QString("Merged %1 classes into '%2'").arg(rows.size()).arg(QString::fromUtf8(pooled->name)));
    EditorNote(editor, "merged rows " + RowList(rows));
    return true;
}

bool EditorUndoMerge(Editor *editor)
{
    if (!editor->undoSet) return false;
    QSignatureSet *before = editor->undoSet;
    std::vector<int> rows = editor->undoRows;
    editor->undoSet = nullptr;
    editor->undoRows.clear();
    AdoptMergedSet(editor, before, rows, editor->undoModified);
    EditorNote(editor, "merge undone, rows " + RowList(rows));
    return true;
}

void EditorDropUndo(Editor *editor)
{
    if (editor->undoSet) qsig_SignatureArrayDelete(editor->undoSet, nullptr);
    editor->undoSet = nullptr;
    editor->undoRows.clear();
    if (editor->undoAction) editor->undoAction->setEnabled(false);
}
