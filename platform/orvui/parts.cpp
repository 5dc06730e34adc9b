// parts.cpp: parts of a frame and their classes. A part's native window is
// a child widget of the frame's content area; a part with an installed class
// is driven through the class's slots (create, set parameters, move,
// destroy), a canvas part without one gets a plain canvas.
#include "internal.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QMainWindow>

#include <cstdarg>
#include <unordered_set>

namespace orvui {

namespace {

std::unordered_set<const void *> &LiveParts()
{
    static std::unordered_set<const void *> parts;
    return parts;
}

std::unordered_set<const void *> &LiveWindows()
{
    static std::unordered_set<const void *> windows;
    return windows;
}

void StoreGeometry(QguiPart *part, int x, int y, int width, int height)
{
    part->x = (int16_t)x, part->y = (int16_t)y;
    part->width = (int16_t)width, part->height = (int16_t)height;
}

QWidget *NumberWidget(PartRec *p)
{
    auto *spin = new QDoubleSpinBox;
    spin->setDecimals(p->decimals);
    spin->setRange(p->minimum, p->maximum);
    spin->setSingleStep(p->step);
    spin->setValue(p->value);
    spin->setKeyboardTracking(false);  // a typed value counts once confirmed
    QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [p](double) {
        if (p->frame->displayed) RunHandler(p->handler, p->frame->frame.context, p->frame, p->frame->window, "");
    });
    return spin;
}

QWidget *ButtonWidget(PartRec *p)
{
    auto *button = new QPushButton(QString::fromStdString(p->label));
    QObject::connect(button, &QPushButton::clicked, button, [p] {
        RunHandler(p->handler, p->frame->frame.context, p->frame, p->frame->window, QString::fromStdString(p->label));
    });
    return button;
}

// A canvas part's window holds the canvas and its two scroll bars in a grid;
// hidden bars take no room.
QWidget *CanvasPartWidget()
{
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    return w;
}

void AppendPairs(QguiPart *part, const std::vector<QKeywordPair> &pairs)
{
    int old = 0;
    if (part->creationList)
        while (part->creationList[old].keyword) old++;
    auto *list = static_cast<QKeywordPair *>(
        qmsc_HeapRealloc(part->creationList, sizeof(QKeywordPair) * (old + pairs.size() + 1)));
    if (!list) return;
    for (size_t i = 0; i < pairs.size(); i++) list[old + i] = pairs[i];
    list[old + pairs.size()] = QKeywordPair{nullptr, 0};
    part->creationList = list;
}

// Before creation the pairs wait in the creation list; afterwards they go to
// the class. A part whose class has no set-parameters slot ignores them.
void HandPairs(QguiPart *part, std::vector<QKeywordPair> pairs, QErrReport **slot)
{
    PartRec *p = static_cast<PartRec *>(part->toolkit);
    if (!p || !p->created) return AppendPairs(part, pairs);
    if (!part->partClass || !part->partClass->setParameters) return;
    pairs.push_back(QKeywordPair{nullptr, 0});
    part->partClass->setParameters(part, pairs.data(), slot);
}

}  // namespace

void RegisterPart(const QguiPart *part) { LiveParts().insert(part); }
void UnregisterPart(const QguiPart *part) { LiveParts().erase(part); }

void CreatePartWidget(PartRec *p)
{
    switch (p->kind) {
    case PartKind::Canvas: p->widget = CanvasPartWidget(); break;
    case PartKind::Label: p->widget = new QLabel(QString::fromStdString(p->label)); break;
    case PartKind::Number: p->widget = NumberWidget(p); break;
    case PartKind::Button: p->widget = ButtonWidget(p); break;
    }
    p->widget->setObjectName(QString::fromStdString(p->name));
    p->widget->setParent(p->frame->content);
    p->widget->setGeometry(p->x0, p->y0, p->width0, p->height0);
    p->part.nativeWindow = p->widget;
    LiveWindows().insert(p->widget);
    StoreGeometry(&p->part, p->x0, p->y0, p->width0, p->height0);
}

void ForgetPartWidget(PartRec *p)
{
    LiveWindows().erase(p->widget);
    p->widget = nullptr;
    p->part.nativeWindow = nullptr;
}

void CreatePart(PartRec *p, QErrReport **slot)
{
    QguiPart *part = &p->part;
    RegisterPart(part);
    StoreGeometry(part, p->x0, p->y0, p->width0, p->height0);
    const QguiPartClass *cls = part->partClass;
    if (cls && cls->create) {
        cls->create(part, slot);
        p->created = true;
        if (cls->move) cls->move(part, p->x0, p->y0, p->width0, p->height0, slot);
        return;
    }
    p->created = true;
    if (p->kind == PartKind::Canvas) p->canvas = CreateOnScreenCanvas(p);
}

// The class's move slot sees the new geometry while the record still holds
// the old one; the widget is placed afterwards in any case, so a class that
// does not move its window still gets the right layout.
void MovePart(PartRec *p, int x, int y, int width, int height)
{
    QguiPart *part = &p->part;
    if (x == part->x && y == part->y && width == part->width && height == part->height &&
        (!p->widget || p->widget->geometry() == QRect(x, y, width, height)))
        return;  // nothing changed: no move for the class to see
    if (p->created && part->partClass && part->partClass->move) {
        QErrReport *local = nullptr;
        part->partClass->move(part, x, y, width, height, &local);
        qerr_DeleteErrorReportEx(&local);
    }
    if (p->widget && p->widget->geometry() != QRect(x, y, width, height)) p->widget->setGeometry(x, y, width, height);
    StoreGeometry(part, x, y, width, height);
}

void DestroyPart(PartRec *p)
{
    QguiPart *part = &p->part;
    if (p->created && part->partClass && part->partClass->destroy) part->partClass->destroy(part);
    p->created = false;
    if (p->canvas) qgui_CanvasDelete(p->canvas, nullptr);
    p->canvas = nullptr;
    qmsc_HeapFree(part->creationList);  // pairs no class took
    part->creationList = nullptr;
    UnregisterPart(part);
}

}  // namespace orvui

using namespace orvui;

extern "C" {

void qgui_SetParameters(QguiPart *part, QErrReport **slot, ...)
{
    if (!part) return Report(slot, "qgui_SetParameters", "no part given");
    std::vector<QKeywordPair> pairs;
    va_list ap;
    va_start(ap, slot);
    for (const char *k = va_arg(ap, const char *); k; k = va_arg(ap, const char *))
        pairs.push_back(QKeywordPair{k, va_arg(ap, QguiWord)});
    va_end(ap);
    HandPairs(part, std::move(pairs), slot);
}

void qgui_SetParameterList(QguiPart *part, const QKeywordPair *list, QErrReport **slot)
{
    if (!part) return Report(slot, "qgui_SetParameterList", "no part given");
    std::vector<QKeywordPair> pairs;
    for (; list && list->keyword; list++) pairs.push_back(*list);
    HandPairs(part, std::move(pairs), slot);
}

int qgui_PartIsValid(const QguiPart *part) { return part && LiveParts().count(part) ? 1 : 0; }

// Moves and sizes a part's native window; 0 for a window the toolkit does not know.
int MoveWindow(void *window, int x, int y, int width, int height, int repaint)
{
    if (!window || !LiveWindows().count(window)) return 0;
    QWidget *w = static_cast<QWidget *>(window);
    w->setGeometry(x, y, width < 1 ? 1 : width, height < 1 ? 1 : height);
    if (repaint) w->update();
    return 1;
}

}  // extern "C"
