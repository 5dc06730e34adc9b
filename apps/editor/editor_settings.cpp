// What the editor remembers between runs: window geometry, the last folder
// and the recent files, in Qt's per-user settings store.
#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QStringList>

#include "apps/editor/editor.h"

namespace {

// Keeps window geometry, last folder and recent files in one settings store, which each function
// opens anew through this helper. Geometry is written when the window closes, whereas the recent
// list and last folder are also written whenever a file is opened or saved. The recent list is
// filtered on reading, and EditorRememberFile writes the filtered list back.
QSettings Store()
{
    return QSettings("sigarbor", "sigarbor edit");
}

QStringList ExistingRecentFiles()
{
    QStringList kept;
    // Files that have vanished and repeated entries are skipped, with order kept, so the newest
    // stays first.
    for (const QString &path : Store().value("recentFiles").toStringList())
        if (QFileInfo::exists(path) && !kept.contains(path)) kept.append(path);
    return kept;
}

}  // namespace

void EditorRestoreSettings(Editor *editor)
{
    if (!editor->useSettings) return;
    QSettings settings = Store();
    // On a first run the value is empty, and restoreGeometry then leaves the window's size alone.
    editor->window->restoreGeometry(settings.value("geometry").toByteArray());
    editor->lastFolder = settings.value("lastFolder").toString().toStdString();
}

void EditorSaveSettings(const Editor *editor)
{
    if (!editor->useSettings) return;
    QSettings settings = Store();
    settings.setValue("geometry", editor->window->saveGeometry());
    settings.setValue("lastFolder", QString::fromStdString(editor->lastFolder));
}

std::vector<std::string> EditorRecentFiles()
{
    std::vector<std::string> files;
    for (const QString &path : ExistingRecentFiles()) files.push_back(path.toStdString());
    return files;
}

void EditorRememberFile(Editor *editor, const std::string &path)
{
    QFileInfo file(QString::fromStdString(path));
    // Set before the useSettings test, so file dialogs follow the user within this run even when
    // nothing is stored.
    editor->lastFolder = file.absolutePath().toStdString();
    if (!editor->useSettings) return;
    QStringList recent = ExistingRecentFiles();
    // Removing before prepending moves a known file to the front: opening c with a, b, c stored
    // gives c, a, b. The absolute path makes relative and full spellings of one file match.
    recent.removeAll(file.absoluteFilePath());
    recent.prepend(file.absoluteFilePath());
    while (recent.size() > editorRecentLimit) recent.removeLast();
    QSettings settings = Store();
    settings.setValue("recentFiles", recent);
    settings.setValue("lastFolder", QString::fromStdString(editor->lastFolder));
}

void EditorFillRecentMenu(Editor *editor)
{
    editor->recentMenu->clear();
    std::vector<std::string> files = EditorRecentFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        // The number after "&" is the menu's access key, as in "&1 forest.qsig"; the tool tip
        // holds the full path to tell files of the same name apart.
        QString label = QString("&%1 %2").arg(i + 1).arg(QFileInfo(QString::fromStdString(files[i])).fileName());
        QAction *action = editor->recentMenu->addAction(label);
        action->setToolTip(QString::fromStdString(files[i]));
        // The path is captured by value, because the files vector is gone by the time the user
        // clicks.
        QObject::connect(action, &QAction::triggered, [editor, path = files[i]] {
            if (EditorMayDiscardSet(editor)) EditorOpenFile(editor, path);
        });
    }
    if (files.empty()) editor->recentMenu->addAction("No recent files")->setEnabled(false);
}
