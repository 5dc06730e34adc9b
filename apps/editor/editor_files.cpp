// Opening and saving the editor's signature set.
#include "apps/editor/editor.h"
#include "apps/editor/error_text.h"

bool EditorOpenFile(Editor *editor, const std::string &path)
{
    QErrReport *report = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path.c_str(), "Signature_Array", &scratch, qint_GetInit(), &report);
    if (!set) {
        EditorShowMessage(editor, "Cannot open " + path + ":\n" + TakeReportText(&report, "no signatures"));
        return false;
    }
    if (report) qerr_DeleteErrorReportEx(&report);
    if (editor->set) qsig_SignatureArrayDelete(editor->set, nullptr);
    EditorDropUndo(editor);
    editor->set = set;
    editor->fileName = path;
    if (editor->selection) qsel_SelectionDestroy(editor->selection);
    editor->selection = qsel_SelectionCreate(set->count);
    EditorFillTable(editor);
    EditorUpdateTitle(editor);
    // The tools' old selection bits would apply by index to the new set: they get the empty one.
    EditorReloadTools(editor);
    return true;
}

void EditorReloadTools(Editor *editor)
{
    for (EditorTool &entry : editor->tools) {
        editor->plugin.loadSignatures(entry.tool, editor->set, editor->fileName.c_str());
        editor->plugin.selectionSet(entry.tool, editor->selection);
    }
}

bool EditorRenameSignature(Editor *editor, int row, const std::string &name)
{
    QSignature *signature = editor->set ? qsig_SignatureAt(editor->set, row) : nullptr;
    if (!signature || name.empty()) return false;
    qmsc_HeapFree(signature->name);
    signature->name = qstr_Duplicate(name.c_str());
    EditorDropUndo(editor);
    EditorFillTable(editor);
    std::vector<int> rows;
    for (int i = 0; i < editor->set->count; ++i)
        if (qsel_SelectionIsSet(editor->selection, i)) rows.push_back(i);
    EditorSelectRows(editor, rows);
    EditorReloadTools(editor);
    return true;
}

bool EditorSaveFile(Editor *editor, const std::string &path)
{
    if (!editor->set) return false;
    QErrReport *report = nullptr;
    if (qsig_SignatureArrayWrite(editor->set, path.c_str(), &report) != 0 || report) {
        EditorShowMessage(editor, "Cannot save " + path + ":\n" + TakeReportText(&report, "write failed"));
        return false;
    }
    editor->fileName = path;
    EditorUpdateTitle(editor);
    EditorReloadTools(editor);
    return true;
}
