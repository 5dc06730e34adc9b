// icons.cpp: icons are image files on the data path, in any format Qt reads
// from the content (XBM, PNG, ...) whatever the file's name. A monochrome
// icon (an XBM, a 1-bit PNG) is drawn in the colour given, its set bits
// only; other icons are drawn as they are, over what is there.
#include "internal.h"

#include <QPainter>

#include <algorithm>

using namespace orvui;

extern "C" {

QguiIcon *qgui_IconLoad(const char *name, QErrReport **slot)
{
    EnsureApplication();
    std::string path = FindDataFile(name ? name : "");
    if (path.empty())
        return Report(slot, "qgui_IconLoad", "cannot find icon '%s' on the data path (%s)", name ? name : "",
                      JoinedDataPath().c_str()),
               nullptr;
    QImage image;
    if (!image.load(QString::fromStdString(path), nullptr))
        return Report(slot, "qgui_IconLoad", "cannot read icon '%s'", path.c_str()), nullptr;
    return new QguiIcon{image};
}

void qgui_IconFree(QguiIcon *icon) { delete icon; }

void qgui_IconDimensionsGet(const QguiIcon *icon, int *width, int *height, QErrReport **slot)
{
    if (!icon) return Report(slot, "qgui_IconDimensionsGet", "no icon given");
    if (width) *width = icon->image.width();
    if (height) *height = icon->image.height();
}

void qgui_CanvasDrawIcon(QguiContext *context, const QguiIcon *icon, int x, int y, const QColour *colour,
                         QErrReport **slot)
{
    if (!context || !context->canvas || !icon) return Report(slot, "qgui_CanvasDrawIcon", "no context, canvas or icon");
    QImage picture = icon->image;
    if (picture.depth() == 1) {
        QColor c = colour ? QColor::fromRgbF(std::clamp(colour->red, 0.0, 1.0), std::clamp(colour->green, 0.0, 1.0),
                                             std::clamp(colour->blue, 0.0, 1.0))
                          : context->foreground;
        QImage mono = picture.convertToFormat(QImage::Format_Mono);
        mono.setColorTable({qRgba(0, 0, 0, 0), c.rgba()});  // bit 1 is a set pixel in XBM
        picture = mono.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QPainter &p = CanvasPainter(context->canvas);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(x, y, picture);
    CanvasChanged(context->canvas, QRect(x, y, picture.width(), picture.height()));
}

}  // extern "C"
