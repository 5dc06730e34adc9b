// canvas_widget.h: the widget of an on-screen canvas. It paints its backing
// image and turns Qt input into canvas events.
#ifndef ORVUI_CANVAS_WIDGET_H
#define ORVUI_CANVAS_WIDGET_H

#include "internal.h"

#include <QWidget>

namespace orvui {

class CanvasWidget : public QWidget {
public:
    explicit CanvasWidget(QguiCanvas *c);
    QguiCanvas *canvas;  // NULL once the canvas record is deleted

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Pointer(int kind, QMouseEvent *event, int buttonNumber);
    void PointerInside(bool inside, QPoint at);
    bool resizePending = false;
    bool inside = false;
    QPoint lastPointer;  // of the last pointer event, in the canvas's pixels
};

}  // namespace orvui

#endif
