// Opening and saving the editor's signature set.
#include "editor.h"

namespace {

// The report chain as one text, and the report deleted.
std::string TakeReport(QErrReport **slot)
{
    char *text = qerr_FormatErrorReport(*slot);
    std::string message = text ? text : "unknown error";
    qmsc_HeapFree(text);
    qerr_DeleteErrorReportEx(slot);
    return message;
}

}  // namespace

bool EditorOpenFile(Editor *editor, const std::string &path)
{
    QErrReport *report = nullptr;
    void *scratch = nullptr;
    QSignatureSet *set = qsig_SignatureArrayRead(path.c_str(), "Signature_Array", &scratch, qint_GetInit(), &report);
    if (!set) {
        EditorShowMessage(editor, "Cannot open " + path + ":\n" + (report ? TakeReport(&report) : "no signatures"));
        return false;
    }
    if (report) qerr_DeleteErrorReportEx(&report);
    if (editor->set) qsig_SignatureArrayDelete(editor->set, nullptr);
    editor->set = set;
    editor->fileName = path;
    if (editor->selection) qsel_SelectionDestroy(editor->selection);
    editor->selection = qsel_SelectionCreate(set->count);
    EditorFillTable(editor);
    EditorUpdateTitle(editor);
    // The tools' old selection bits would apply by index to the new set: send the empty one.
    for (EditorTool &entry : editor->tools) {
        editor->plugin.loadSignatures(entry.tool, editor->set, editor->fileName.c_str());
        editor->plugin.selectionSet(entry.tool, editor->selection);
    }
    return true;
}

bool EditorSaveFile(Editor *editor, const std::string &path)
{
    if (!editor->set) return false;
    QErrReport *report = nullptr;
    if (qsig_SignatureArrayWrite(editor->set, path.c_str(), &report) != 0 || report) {
        EditorShowMessage(editor, "Cannot save " + path + ":\n" + (report ? TakeReport(&report) : "write failed"));
        return false;
    }
    return true;
}
