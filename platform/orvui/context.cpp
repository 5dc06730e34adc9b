// context.cpp: drawing contexts, their settings, fonts and string extents.
//
// Fonts are named as a desktop user of X would name them: "helvetica",
// "times", "courier" (the metric-compatible URW faces, so that screen widths
// match PostScript output), "WxH" bitmap cell names ("6x12", "6x13", "fixed")
// mapped to a monospace face of that advance, or any installed family. A
// "-N" suffix gives the pixel size (default 10, the size PostScript output
// uses); "helvetica-bold" and "helvetica-bold-12" give bold.
#include "internal.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvui {

namespace {

constexpr int kDefaultPixelSize = 10;

struct Alias {
    const char *name;
    const char *family;
};
constexpr Alias kAliases[] = {
    {"helvetica", "Nimbus Sans"},    {"arial", "Nimbus Sans"},  {"sans", "Nimbus Sans"},
    {"times", "Nimbus Roman"},       {"serif", "Nimbus Roman"}, {"courier", "Nimbus Mono PS"},
    {"monospace", "Nimbus Mono PS"},
};

QFont Face(const QString &family, const char *fallback)
{
    QFont f;
    f.setFamilies({family, QString::fromLatin1(fallback)});
    f.setHintingPreference(QFont::PreferNoHinting);  // design widths, as PostScript has them
    return f;
}

// A monospace face whose advance rounds to the cell width.
QFont CellFont(int cellWidth)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    int size = std::max(1, (int)std::lround(cellWidth / 0.602));
    for (int tries = 0; tries < 4; tries++) {
        f.setPixelSize(size);
        int advance = (int)std::lround(QFontMetricsF(f).horizontalAdvance('0'));
        if (advance == cellWidth) break;
        size += advance < cellWidth ? 1 : -1;
    }
    return f;
}

bool InstalledFamily(const QString &name, QString *family)
{
    for (const QString &f : QFontDatabase::families())
        if (f.compare(name, Qt::CaseInsensitive) == 0) return *family = f, true;
    return false;
}

}  // namespace

bool ResolveFont(const char *name, QFont *font)
{
    if (!name || !*name) return false;
    QString n = QString::fromUtf8(name).trimmed().toLower();
    static const QRegularExpression cell("^(\\d+)x(\\d+)(bold)?$"), sized("^(.*)-(\\d+)$");
    if (n == "fixed") n = "6x13";
    QRegularExpressionMatch m = cell.match(n);
    if (m.hasMatch()) {
        *font = CellFont(m.captured(1).toInt());
        font->setBold(!m.captured(3).isEmpty());
        return true;
    }
    int pixelSize = kDefaultPixelSize;
    if ((m = sized.match(n)).hasMatch()) n = m.captured(1), pixelSize = std::max(1, m.captured(2).toInt());
    bool bold = n.endsWith("-bold");
    if (bold) n.chop(5);
    QString family;
    for (const Alias &a : kAliases)
        if (n == a.name) *font = Face(a.family, a.name), family = a.family;
    if (family.isEmpty()) {
        if (!InstalledFamily(n, &family)) return false;
        *font = Face(family, "sans-serif");
    }
    font->setPixelSize(pixelSize);
    font->setBold(bold);
    return true;
}

}  // namespace orvui

using namespace orvui;

namespace {

bool Check(QguiContext *c, QErrReport **slot, const char *origin)
{
    if (c) return true;
    Report(slot, origin, "no drawing context given");
    return false;
}

// Left edge of text of width w anchored at 0 with justification j.
int LeftOf(int justification, int width)
{
    if (justification == 1) return -(width / 2);
    if (justification == 2) return -width;
    return 0;
}

}  // namespace

extern "C" {

QguiContext *qgui_CanvasContextCreate(QguiCanvas *canvas, QErrReport **slot)
{
    if (!canvas) return Report(slot, "qgui_CanvasContextCreate", "no canvas given"), nullptr;
    auto c = std::make_unique<QguiContext>(
        QguiContext{canvas, QColor(Qt::black), {0, 0, 0}, 1, 0, {}, 0, QFont(), 0, 1, 0xff000000u, {}});
    ResolveFont("helvetica", &c->font);
    canvas->contexts.push_back(c.get());
    return c.release();  // the canvas's list holds it until qgui_CanvasContextDelete
}

void qgui_CanvasContextDelete(QguiContext *context, QErrReport **slot)
{
    (void)slot;
    if (!context) return;
    if (context->canvas) {
        auto &list = context->canvas->contexts;
        list.erase(std::remove(list.begin(), list.end(), context), list.end());
    }
    delete context;
}

void qgui_CanvasContextSetFont(QguiContext *context, const char *fontName, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextSetFont")) return;
    QFont f;
    if (!ResolveFont(fontName, &f))
        return Report(slot, "qgui_CanvasContextSetFont", "unknown font '%s'", fontName ? fontName : "(null)");
    context->font = f;
}

void qgui_CanvasContextSetJustification(QguiContext *context, int justification, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextSetJustification")) return;
    if (justification < 0 || justification > 2)
        return Report(slot, "qgui_CanvasContextSetJustification", "bad justification %d (0 left, 1 centre, 2 right)",
                      justification);
    context->justification = justification;
}

void qgui_CanvasContextSetForeground(QguiContext *context, const QColour *colour, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextSetForeground")) return;
    if (!colour) return Report(slot, "qgui_CanvasContextSetForeground", "no colour given");
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    const double rgb[3] = {unit(colour->red), unit(colour->green), unit(colour->blue)};
    if (std::equal(rgb, rgb + 3, context->foregroundAsSet)) return;  // the same colour again: most calls of a drawing
    auto &earlier = context->earlier;
    bool back = std::equal(rgb, rgb + 3, earlier.asSet);
    std::swap(context->foreground, earlier.colour);
    std::swap(context->foregroundRgb, earlier.rgb);
    std::swap_ranges(context->foregroundAsSet, context->foregroundAsSet + 3, earlier.asSet);
    if (back) return;  // the colour before: swapped back in
    std::copy(rgb, rgb + 3, context->foregroundAsSet);
    context->foreground = QColor::fromRgbF(rgb[0], rgb[1], rgb[2]);
    context->foregroundRgb = context->foreground.rgb();
}

void qgui_CanvasContextSetLineWidth(QguiContext *context, int width, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextSetLineWidth")) return;
    context->lineWidth = std::max(width, 1);  // 0 means the thinnest line, as in X
}

void qgui_CanvasContextSetLineStyle(QguiContext *context, int style, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextSetLineStyle")) return;
    if (style != 0 && style != 2)
        return Report(slot, "qgui_CanvasContextSetLineStyle", "bad line style %d (0 solid, 2 dashed)", style);
    context->lineStyle = style;
}

// Dash and gap lengths in pixels, alternately; a count of 0 clears them.
void qgui_CanvasContextSetDashes(QguiContext *context, int offset, const signed char *pattern, int count,
                                 QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextSetDashes")) return;
    std::vector<qreal> dashes;
    for (int i = 0; pattern && i < count; i++) {
        if (pattern[i] <= 0)
            return Report(slot, "qgui_CanvasContextSetDashes", "dash length %d is not positive", pattern[i]);
        dashes.push_back(pattern[i]);
    }
    if (dashes.size() % 2) dashes.insert(dashes.end(), dashes.begin(), dashes.end());  // odd lists repeat, as in X
    context->dashes = dashes;
    context->dashOffset = offset;
}

void qgui_CanvasContextSetDrawMode(QguiContext *context, int mode, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextSetDrawMode")) return;
    if (mode != 1 && mode != 9)
        return Report(slot, "qgui_CanvasContextSetDrawMode", "bad draw mode %d (1 normal, 9 invert)", mode);
    context->drawMode = mode;
}

// Measured on the outlines at 100 pixels and scaled, as an SVG or PDF
// renderer draws them: no hinting at the small size moves the box.
void qgui_CanvasContextGetStringInk(QguiContext *context, const char *text, double *left, double *right,
                                    double *top, double *bottom, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextGetStringInk")) return;
    constexpr double kLayoutPixels = 100.0;
    QFont font = context->font;
    double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    font.setPixelSize(static_cast<int>(kLayoutPixels));
    font.setHintingPreference(QFont::PreferNoHinting);
    QFontMetricsF fm(font);
    QString s = QString::fromUtf8(text ? text : "");
    QRectF ink = s.isEmpty() ? QRectF() : fm.tightBoundingRect(s);
    double scale = pixels / kLayoutPixels, advance = fm.horizontalAdvance(s);
    double shift = context->justification == 1 ? -advance / 2 : context->justification == 2 ? -advance : 0.0;
    bool none = ink.isEmpty();
    if (left) *left = none ? 0.0 : (shift + ink.left()) * scale;
    if (right) *right = none ? 0.0 : (shift + ink.right()) * scale;
    if (top) *top = none ? 0.0 : ink.top() * scale;
    if (bottom) *bottom = none ? 0.0 : ink.bottom() * scale;
}

void qgui_CanvasContextGetStringExtents(QguiContext *context, const char *text, int *left, int *right, int *top,
                                        int *bottom, QErrReport **slot)
{
    if (!Check(context, slot, "qgui_CanvasContextGetStringExtents")) return;
    QFontMetrics fm(context->font);
    int width = fm.horizontalAdvance(QString::fromUtf8(text ? text : ""));
    int l = LeftOf(context->justification, width);
    if (left) *left = l;
    if (right) *right = l + width;
    if (top) *top = -fm.ascent();
    if (bottom) *bottom = fm.descent();
}

}  // extern "C"
