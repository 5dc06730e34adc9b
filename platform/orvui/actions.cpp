// actions.cpp: running a script handler: evaluating the arguments of each
// call (literals, field values, file dialogs) and calling the commands.
#include "internal.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QRegularExpression>

namespace orvui {

namespace {

// The extension of the filter's first pattern ("PostScript (*.ps)" gives
// "ps"), which a saved name without one receives, as desktop users expect.
QString DefaultSuffix(const QString &filter)
{
    static const QRegularExpression first("\\*\\.([A-Za-z0-9]+)");
    QRegularExpressionMatch m = first.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The chosen path, or "" when the user cancelled.
QString AskForFile(bool save, QWidget *parent, const QString &caption, const QString &filter)
{
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) dialog.setDefaultSuffix(DefaultSuffix(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

// The typed text, or "" when the user cancelled (or typed nothing).
QString AskForText(QWidget *parent, const QString &caption, const QString &prompt)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.textValue().trimmed();
}

// The texts of one call; false when the user cancelled a dialog.
bool EvaluateArguments(const CallSpec &call, FrameRec *frame, QWidget *parent, const QString &caption,
                       std::vector<std::string> *texts)
{
    for (const ArgSpec &a : call.args) {
        QString filter = QString::fromStdString(a.text);
        QString path;
        switch (a.kind) {
        case ArgKind::Literal: texts->push_back(a.text); continue;
        case ArgKind::Value: texts->push_back(FieldValueText(frame, a.text).toStdString()); continue;
        case ArgKind::OpenFile: path = AskForFile(false, parent, caption, filter); break;
        case ArgKind::SaveFile: path = AskForFile(true, parent, caption, filter); break;
        case ArgKind::Ask: path = AskForText(parent, caption, filter); break;
        }
        if (path.isEmpty()) return false;
        texts->push_back(path.toStdString());
    }
    return true;
}

int Call(QguiCommandProc function, void *context, std::vector<std::string> &texts)
{
    std::vector<char *> argv;
    for (auto &t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);  // argv[argc] is NULL, also when argc is 0
    return function(nullptr, context, (int)texts.size(), argv.data());
}

}  // namespace

// Number fields give their value with the fewest digits that give it back;
// check items give "1" or "0".
QString FieldValueText(FrameRec *frame, const std::string &name)
{
    if (!frame) return "";
    for (auto &p : frame->parts)
        if (p->name == name && p->kind == PartKind::Number) {
            double v = p->widget ? static_cast<QDoubleSpinBox *>(p->widget)->value() : p->value;
            return QString::number(v, 'g', 15);
        }
    MenuEntry *e = FindEntry(frame->menuBar, name);
    if (e && e->kind == EntryKind::Check) {
        bool on = e->checked;
        for (auto &a : e->built)
            if (a) on = a->isChecked();
        return on ? "1" : "0";
    }
    return "";
}

// A frame removed by one command ends the handler: its later calls would
// act on a closed window.
void RunHandler(const Handler &handler, void *context, FrameRec *frame, QWidget *dialogParent, const QString &caption)
{
    const std::vector<CallSpec> calls = handler.calls;  // the script may be freed by a command
    for (const CallSpec &call : calls) {
        std::vector<std::string> texts;
        if (!EvaluateArguments(call, frame, dialogParent, caption, &texts)) return;
        bool wasDisplayed = frame && frame->displayed;
        Call(call.function, context, texts);
        if (wasDisplayed && (!FrameIsLive(frame) || !frame->displayed)) return;
    }
}

}  // namespace orvui
