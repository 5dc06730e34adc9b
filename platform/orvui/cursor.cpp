// cursor.cpp: cursors from image and mask files on the data path, and the
// per-canvas cursor stack.
//
// Cursor images are X bitmaps (XBM text) or any monochrome image Qt reads
// (PNG); set image bits are black, clear bits white, and only pixels set in
// the mask show. The hot spot comes from the XBM's _x_hot/_y_hot defines,
// or is the centre.
#include "canvas_widget.h"

#include <QBitmap>
#include <QFile>
#include <QRegularExpression>

namespace orvui {

namespace {

QImage ReadMono(const std::string &path)
{
    QImage image;
    image.load(QString::fromStdString(path), nullptr);  // the format comes from the content
    return image.isNull() ? image : image.convertToFormat(QImage::Format_Mono);
}

QPoint HotSpot(const std::string &path, QSize size)
{
    QFile f(QString::fromStdString(path));
    QPoint hot(size.width() / 2, size.height() / 2);
    if (!f.open(QIODevice::ReadOnly)) return hot;
    QString text = QString::fromLatin1(f.read(4096));
    static const QRegularExpression x("_x_hot\\s+(\\d+)"), y("_y_hot\\s+(\\d+)");
    auto mx = x.match(text), my = y.match(text);
    if (mx.hasMatch() && my.hasMatch()) hot = QPoint(mx.captured(1).toInt(), my.captured(1).toInt());
    return hot;
}

void ShowTop(QguiCanvas *canvas)
{
    if (!canvas->widget) return;
    if (canvas->cursors.empty())
        canvas->widget->unsetCursor();
    else
        canvas->widget->setCursor(canvas->cursors.back());
}

}  // namespace

bool LoadCursor(const char *image, const char *mask, QCursor *cursor, std::string *error)
{
    std::string imagePath = FindDataFile(image ? image : ""), maskPath = FindDataFile(mask ? mask : "");
    if (imagePath.empty())
        return *error = std::string("cannot find cursor image '") + (image ? image : "") + "' on the data path", false;
    QImage bits = ReadMono(imagePath);
    if (bits.isNull()) return *error = "cannot read cursor image '" + imagePath + "'", false;
    QImage maskBits = maskPath.empty() ? QImage() : ReadMono(maskPath);
    if (maskBits.isNull() || maskBits.size() != bits.size()) {
        maskBits = QImage(bits.size(), QImage::Format_Mono);
        maskBits.fill(1);  // no usable mask: every pixel shows
    }
    QPoint hot = HotSpot(imagePath, bits.size());
    *cursor = QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(maskBits), hot.x(), hot.y());
    return true;
}

// The busy cursor is "working.icon" with its mask; Qt's wait cursor when the
// data path lacks them.
QCursor BusyCursor()
{
    QCursor cursor;
    std::string error;
    if (LoadCursor("working.icon", "working_mask.icon", &cursor, &error)) return cursor;
    return QCursor(Qt::WaitCursor);
}

}  // namespace orvui

using namespace orvui;

extern "C" {

void qgui_CanvasPushCursor(QguiCanvas *canvas, const char *image, const char *mask, QErrReport **slot)
{
    if (!canvas) return Report(slot, "qgui_CanvasPushCursor", "no canvas given");
    QCursor cursor;
    std::string error;
    bool busy = image && std::string(image) == "working.icon";
    if (busy)
        cursor = BusyCursor();
    else if (!LoadCursor(image, mask, &cursor, &error)) {
        // keep pushes and pops paired even when the image is missing
        canvas->cursors.push_back(canvas->cursors.empty() ? QCursor(Qt::ArrowCursor) : canvas->cursors.back());
        ShowTop(canvas);
        return Report(slot, "qgui_CanvasPushCursor", "%s", error.c_str());
    }
    canvas->cursors.push_back(cursor);
    ShowTop(canvas);
}

void qgui_CanvasPopCursor(QguiCanvas *canvas, QErrReport **slot)
{
    if (!canvas) return Report(slot, "qgui_CanvasPopCursor", "no canvas given");
    if (canvas->cursors.empty()) return Report(slot, "qgui_CanvasPopCursor", "no cursor to pop: more pops than pushes");
    canvas->cursors.pop_back();
    ShowTop(canvas);
}

}  // extern "C"
