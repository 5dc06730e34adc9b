// File > New from image...: signatures trained from an image and its
// training areas, straight into the table.
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QProgressDialog>

#include <memory>

#include "apps/editor/editor.h"
#include "imagery/signature_input.h"

namespace {

// Trains a signature set from an image and its training areas and makes it the edited set.
// EditorChooseImage settles unsaved edits and asks for both paths, then EditorNewFromImage runs
// the load. While it runs, the loader calls back here with its progress, and data is the dialog to
// update. The result goes to EditorAdoptSet; a failed load only shows a message and leaves the
// current set in place.
void ShowProgress(int64_t done, int64_t total, void *data)
{
    auto *dialog = static_cast<QProgressDialog *>(data);
    dialog->setMaximum(static_cast<int>(total));
    dialog->setValue(static_cast<int>(done));
}

std::string Lines(const std::vector<std::string> &lines)
{
    std::string text;
    // The break goes before each line once there is text, so "a" and "b" become two lines with no
    // trailing break.
    for (const std::string &line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace

bool EditorNewFromImage(Editor *editor, const std::string &image, const std::string &training)
{
    SignatureInput input{"", image, training};
    std::unique_ptr<QProgressDialog> progress;
    if (editor->showDialogs) {
        // The null button text leaves out a Cancel button, and the 0 to 0 range shows a busy bar
        // until the first callback sets a total.
        progress = std::make_unique<QProgressDialog>(QString("Reading %1...").arg(QString::fromStdString(image)),
                                                     QString(), 0, 0, editor->window);
        // Blocks input to the editor window, so the user cannot start another action on the set
        // during the load.
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(500);
        input.progress = ShowProgress;
        input.progressData = progress.get();
    }
    std::vector<std::string> warnings;
    QErrReport *report = nullptr;
    QSignatureSet *set = SignatureInputLoad(input, &warnings, &report);
    // The loader held only a raw pointer to the dialog; it is finished now, and the dialog must be
    // gone before any message appears.
    progress.reset();
    if (!set) {
        EditorShowMessage(editor, "Cannot train signatures from " + image + ":\n" +
                                      (report && report->message ? report->message : "training failed"));
        qerr_DeleteErrorReportEx(&report);
        return false;
    }
    // The empty path marks the set as modified and nameless, so Save will ask where to put it.
    EditorAdoptSet(editor, set, "");
    EditorNote(editor, "trained " + std::to_string(set->count) + " signatures from " + image);
    if (!warnings.empty()) EditorShowMessage(editor, "Trained from " + image + " with warnings:\n" + Lines(warnings));
    return true;
}

void EditorChooseImage(Editor *editor)
{
    // Asked before the file dialogs; cancelling either of them afterwards leaves the current set
    // loaded.
    if (!EditorMayDiscardSet(editor)) return;
    QString folder = QString::fromStdString(editor->lastFolder);
    QString image = QFileDialog::getOpenFileName(editor->window, "Choose the image", folder,
                                                 "Rasters (*.tif *.tiff *.img *.vrt *.jp2);;All files (*)");
    if (image.isEmpty()) return;
    QString training = QFileDialog::getOpenFileName(editor->window, "Choose the training areas",
                                                    QFileInfo(image).path(),
                                                    "Training areas (*.gpkg *.shp *.geojson *.json *.tif *.tiff);;"
                                                    "All files (*)");
    if (!training.isEmpty()) EditorNewFromImage(editor, image.toStdString(), training.toStdString());
}
