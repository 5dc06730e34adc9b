/*
 * find_line.cpp: a frame's search line, a small tool window with a text line
 * that completes from the program's words. The program decides what a
 * search does; the toolkit only hands it the text on each Return (or chosen
 * completion), so "Return again" can mean "the next match".
 */
#include "internal.h"

#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QStringList>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

namespace orvui {

namespace {

class FindLine : public QWidget {
  public:
    explicit FindLine(QWidget *parent) : QWidget(parent, Qt::Tool) {
        setObjectName("findline");
        label = new QLabel(this);
        line = new QLineEdit(this);
        line->setObjectName("findtext");
        model = new QStringListModel(this);
        auto *completer = new QCompleter(model, this);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        line->setCompleter(completer);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(label);
        layout->addWidget(line);
        connect(line, &QLineEdit::returnPressed, this, [this] { Search(line->text()); });
        connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
                [this](const QString &text) { Search(text); });
    }
    void Search(const QString &text) {
        if (found) found(text.toUtf8().constData(), data);
    }
    QLabel *label;
    QLineEdit *line;
    QStringListModel *model;
    QguiFindCallback found = nullptr;
    void *data = nullptr;
};

}  // namespace

QWidget *NewFindLine(QWidget *window) {
    auto *find = new FindLine(window);
    find->hide();
    return find;
}

}  // namespace orvui

using namespace orvui;

void qgui_FrameFindLine(QguiFrame *frame, const char *caption, const char *const *words, int count,
                        QguiFindCallback found, void *data, QErrReport **slot) {
    FrameRec *f = frame ? static_cast<FrameRec *>(frame->toolkit) : nullptr;
    if (!f || !f->findLine) {
        qerr_Report(slot, "qgui_FrameFindLine", 1, "the frame has no window to search in");
        return;
    }
    auto *find = static_cast<FindLine *>(f->findLine);
    QStringList list;
    for (int i = 0; i < count && words; ++i)
        if (words[i]) list.push_back(QString::fromUtf8(words[i]));
    QString text = QString::fromUtf8(caption ? caption : "");
    find->found = found;
    find->data = data;
    /* Shown from the event loop: Qt's widgets are not safe against an
     * allocation failing half-way, and the caller's memory may be short now. */
    QTimer::singleShot(0, find, [find, list, text] {
        find->model->setStringList(list);
        find->setWindowTitle(text);
        find->label->setText(text);
        find->show();
        find->raise();
        find->activateWindow();
        find->line->setFocus();
        find->line->selectAll();
    });
}
