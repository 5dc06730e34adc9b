// The editor's Dendrogram Tool instances and the selection both ways.
#include <algorithm>

#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QTableWidget>

#include "apps/editor/editor.h"

namespace {

QSelection *SelectionFromRows(const std::vector<int> &rows, int count)
{
    QSelection *selection = qsel_SelectionCreate(count);
    for (int row : rows) qsel_SelectionSet(selection, row);
    return selection;
}

// Hands the editor's selection to every open tool but one (the tool the
// selection came from already shows it as the user made it).
void TellTools(Editor *editor, const EditorTool *except)
{
    for (EditorTool &entry : editor->tools)
        if (&entry != except) editor->plugin.selectionSet(entry.tool, editor->selection);
}

void SelectTableRows(Editor *editor, const std::vector<int> &rows)
{
    QItemSelection rowSelection;
    QAbstractItemModel *model = editor->table->model();
    for (int row : rows)
        if (row >= 0 && row < editor->table->rowCount())
            rowSelection.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    editor->table->selectionModel()->select(rowSelection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty()) editor->table->scrollToItem(editor->table->item(rows.front(), 0));
}

// Selection callback: the user clicked a node in one tool's detail view.
void ToolSelected(QSelection *selection, void *data)
{
    EditorTool *origin = static_cast<EditorTool *>(data);
    Editor *editor = origin->editor;
    int count = editor->set ? editor->set->count : 0;
    std::vector<int> rows;
    for (int i = 0; i < count; ++i)
        if (qsel_SelectionIsSet(selection, i)) rows.push_back(i);
    editor->applyingSelection = true;
    SelectTableRows(editor, rows);
    editor->applyingSelection = false;
    qsel_SelectionCopy(selection, &editor->selection);
    EditorNote(editor, "rows selected in a tool: " + RowList(rows));
    TellTools(editor, origin);
}

// Destroy callback: the tool ends (its own Close, or qden_Destroy); the
// instance must not be used after this returns.
void ToolDestroyed(QdenTool *tool, void *data)
{
    Editor *editor = static_cast<EditorTool *>(data)->editor;
    editor->tools.remove_if([tool](const EditorTool &entry) { return entry.tool == tool; });
    EditorNote(editor, "tool closed, " + std::to_string(editor->tools.size()) + " open");
}

}  // namespace

void *EditorOpenTool(Editor *editor)
{
    std::string error;
    if (!editor->plugin.library && !PluginLoad(&editor->plugin, &error)) {
        EditorShowMessage(editor, error);
        return nullptr;
    }
    QErrReport *report = nullptr;
    QdenTool *tool = editor->plugin.init(&report);
    if (report) qerr_DeleteErrorReportEx(&report);  // qden_Init leaves the slot alone; nothing to show
    if (!tool) {
        EditorShowMessage(editor, "The Dendrogram Tool could not be started.");
        return nullptr;
    }
    editor->tools.push_back(EditorTool{editor, tool});
    EditorTool *entry = &editor->tools.back();
    const char *fileName = editor->fileName.empty() ? nullptr : editor->fileName.c_str();
    editor->plugin.loadSignatures(tool, editor->set, fileName);
    if (editor->selection) editor->plugin.selectionSet(tool, editor->selection);
    editor->plugin.setSelectionCallback(tool, ToolSelected, entry);
    editor->plugin.setDestroyCallback(tool, ToolDestroyed, entry);
    EditorNote(editor, "tool opened, " + std::to_string(editor->tools.size()) + " open");
    return tool;
}

void EditorCloseTools(Editor *editor)
{
    while (!editor->tools.empty()) {
        QdenTool *tool = editor->tools.front().tool;
        editor->plugin.destroy(tool);
        // The destroy callback has removed it; a plug-in that forgot must not hang us.
        if (!editor->tools.empty() && editor->tools.front().tool == tool) editor->tools.pop_front();
    }
}

void EditorTableSelectionChanged(Editor *editor)
{
    if (editor->applyingSelection) return;
    if (editor->selection) qsel_SelectionDestroy(editor->selection);
    std::vector<int> rows = EditorSelectedRows(editor);
    editor->selection = SelectionFromRows(rows, editor->set ? editor->set->count : 0);
    EditorNote(editor, "rows selected in the table: " + RowList(rows));
    TellTools(editor, nullptr);
}

void EditorSelectRows(Editor *editor, const std::vector<int> &rows)
{
    SelectTableRows(editor, rows);  // the table's selection signal tells the tools
}

std::vector<int> EditorSelectedRows(const Editor *editor)
{
    std::vector<int> rows;
    for (const QModelIndex &index : editor->table->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}
