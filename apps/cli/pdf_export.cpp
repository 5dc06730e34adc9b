// PDF from the SVG annotation layer. A document in the subset our own
// annotation layer writer emits is read here in one pass and its lines and
// areas painted straight into a PDF writer, with the pens and brushes Qt's
// SVG renderer would give them; any other SVG goes through that renderer,
// one copy per page. Either way the texts are painted here as PDF text (an
// embedded font with a Unicode map, which search and extraction rely on):
// Qt's SVG renderer would turn every text into glyph outlines.
#include "apps/cli/pdf_export.h"
#include "apps/cli/render_support.h"

#ifdef SIGARBOR_HAVE_SVG

#include <algorithm>
#include <charconv>
#include <string_view>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QPolygonF>
#include <QtGui/QPdfWriter>
#include <QtSvg/QSvgRenderer>

namespace {

// High enough that whole device units never visibly round the page.
constexpr int kPdfResolution = 7200;

// Points per unit of an SVG length; 0 for a unit we do not know.
double PointsPerUnit(const QString &unit)
{
    if (unit.isEmpty() || unit == "px") return 0.75;  // CSS pixel: 96 per inch
    if (unit == "pt") return 1.0;
    if (unit == "pc") return 12.0;
    if (unit == "in") return 72.0;
    if (unit == "cm") return 72.0 / 2.54;
    if (unit == "mm") return 72.0 / 25.4;
    return 0.0;
}

// An absolute SVG length in points, or 0 when absent, relative (%) or unreadable.
double LengthInPoints(const QString &text)
{
    static const QRegularExpression pattern(R"(^\s*([0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*([a-z]*)\s*$)");
    QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return 0.0;
    return match.captured(1).toDouble() * PointsPerUnit(match.captured(2));
}

// The attributes of the SVG's root element, empty when it is not <svg>.
// Read from the document's head alone where that holds the root's tag:
// a reader handed the whole document would first take a copy of it.
QXmlStreamAttributes RootAttributes(const QByteArray &svg)
{
    qsizetype start = svg.indexOf("<svg"), end = start < 0 ? -1 : svg.indexOf('>', start);
    for (const QByteArray &text : {end < 0 ? QByteArray() : QByteArray::fromRawData(svg.constData(), end + 1), svg}) {
        QXmlStreamReader reader(text);
        while (!reader.atEnd() && !reader.isStartElement()) reader.readNext();
        if (reader.isStartElement())
            return reader.name() == QLatin1String("svg") ? reader.attributes() : QXmlStreamAttributes();
    }
    return {};
}

// The page the SVG asks for: its width and height attributes, else its
// view box read as CSS pixels. Empty when neither is usable.
QSizeF SvgSizeInPoints(const QXmlStreamAttributes &attributes)
{
    QSizeF size(LengthInPoints(attributes.value("width").toString()),
                LengthInPoints(attributes.value("height").toString()));
    if (size.width() > 0 && size.height() > 0) return size;
    QStringList box = attributes.value("viewBox").toString().split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
    if (box.size() == 4) size = QSizeF(box[2].toDouble() * 0.75, box[3].toDouble() * 0.75);
    return size.width() > 0 && size.height() > 0 ? size : QSizeF();
}

// ---- Texts: taken out of the SVG and painted as PDF text ------------------

// One <text> in the SVG's user units, with what it inherits resolved.
struct SvgText {
    QPointF at;
    QString content;
    QStringList families;
    double size;            // font size in user units
    QColor fill;            // invalid: not painted (fill="none")
    int anchor;             // 0 start, 1 middle, 2 end
    QString baseline;       // dominant-baseline
    double rotation;        // degrees, about rotationCentre
    QPointF rotationCentre;
};

// The text properties an element passes to its children.
struct Inherited {
    QString fill = "black", family = "sans-serif", size = "16", anchor = "start", baseline;
    bool transformed = false;  // some ancestor has a transform
    bool text = false;         // a text element or inside one
};

Inherited Inherit(const Inherited &parent, const QXmlStreamAttributes &a, QStringView name)
{
    Inherited own = parent;
    own.text = parent.text || name == QLatin1String("text");
    if (a.hasAttribute("fill")) own.fill = a.value("fill").toString();
    if (a.hasAttribute("font-family")) own.family = a.value("font-family").toString();
    if (a.hasAttribute("font-size")) own.size = a.value("font-size").toString();
    if (a.hasAttribute("text-anchor")) own.anchor = a.value("text-anchor").toString();
    if (a.hasAttribute("dominant-baseline")) own.baseline = a.value("dominant-baseline").toString();
    own.transformed = parent.transformed || a.hasAttribute("transform") || a.hasAttribute("style");
    return own;
}

QStringList FontFamilies(const QString &list)
{
    QStringList families;
    for (QString family : list.split(',', Qt::SkipEmptyParts)) {
        family = family.trimmed();
        if (family.size() > 1 && (family.front() == '\'' || family.front() == '"')) family = family.mid(1, family.size() - 2);
        if (!family.isEmpty()) families << family;
    }
    return families;
}

// SVG colours: "#rgb", "#rrggbb", names, and "rgb(r, g, b)" in 0..255 or percent.
QColor ParseColourText(const QString &text)
{
    static const QRegularExpression rgb(R"(^\s*rgb\(\s*([0-9.]+)(%?)\s*,\s*([0-9.]+)(%?)\s*,\s*([0-9.]+)(%?)\s*\)\s*$)");
    QRegularExpressionMatch m = rgb.match(text);
    if (!m.hasMatch()) return QColor::fromString(text.trimmed());
    auto channel = [&m](int i) {
        double v = m.captured(i).toDouble() * (m.captured(i + 1).isEmpty() ? 1.0 : 2.55);
        return int(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    return QColor(channel(1), channel(3), channel(5));
}

// A tree's shapes and texts share a handful of colours: the last few read
// are kept rather than matched again.
QColor ParseColour(const QString &text)
{
    static std::vector<std::pair<QString, QColor>> known;
    for (const auto &[name, colour] : known)
        if (name == text) return colour;
    if (known.size() > 64) known.clear();
    return known.emplace_back(text, ParseColourText(text)).second;
}

// "rotate(a)" or "rotate(a cx cy)"; false for any other transform.
bool ReadRotation(const QString &transform, SvgText *text)
{
    text->rotation = 0.0;
    text->rotationCentre = QPointF();
    if (transform.isEmpty()) return true;
    static const QRegularExpression rotate(R"(^\s*rotate\(\s*([-+0-9.eE]+)(?:[\s,]+([-+0-9.eE]+)[\s,]+([-+0-9.eE]+))?\s*\)\s*$)");
    QRegularExpressionMatch m = rotate.match(transform);
    if (!m.hasMatch()) return false;
    text->rotation = m.captured(1).toDouble();
    if (m.hasCaptured(2)) text->rotationCentre = QPointF(m.captured(2).toDouble(), m.captured(3).toDouble());
    return true;
}

// The first number of a coordinate list ("10" or "10 12 14").
double FirstNumber(const QString &list)
{
    static const QRegularExpression separators("[\\s,]+");
    return list.split(separators, Qt::SkipEmptyParts).value(0).toDouble();
}

// A text this module can paint as the SVG renderer would place it; false
// leaves the element to the renderer (as outlines) rather than misplace it.
bool ReadText(const QXmlStreamAttributes &a, const Inherited &own, SvgText *text)
{
    if (own.transformed && !a.hasAttribute("transform")) return false;
    if (a.hasAttribute("style") || !ReadRotation(a.value("transform").toString(), text)) return false;
    bool sizeOk = false;
    QString size = own.size;
    if (size.endsWith(QLatin1String("px"))) size.chop(2);
    text->size = size.toDouble(&sizeOk);
    text->fill = own.fill == "none" ? QColor() : ParseColour(own.fill);
    if (!sizeOk || text->size <= 0 || (own.fill != "none" && !text->fill.isValid())) return false;
    text->at = QPointF(FirstNumber(a.value("x").toString()), FirstNumber(a.value("y").toString()));
    text->families = FontFamilies(own.family);
    text->anchor = own.anchor == "middle" ? 1 : own.anchor == "end" ? 2 : 0;
    text->baseline = own.baseline;
    return true;
}

bool AncestorsTransformed(const std::vector<Inherited> &stack)
{
    return stack.size() > 1 && stack[stack.size() - 2].transformed;
}

// ---- Pages: each gets the elements that reach it -------------------------

bool InsideText(const std::vector<Inherited> &stack)
{
    return std::any_of(stack.begin(), stack.end(), [](const Inherited &e) { return e.text; });
}

// A drawing taller than a page is cut into pages of equal height, the band
// [top + k * height, top + (k + 1) * height) of the view box for page k.
struct PageBands {
    int pages;
    double top, height;  // user units
};

// Pages first..last of the bands that [y0, y1] reaches.
std::pair<int, int> PagesReached(const PageBands &bands, double y0, double y1)
{
    auto page = [&bands](double y) {
        return std::clamp((int)std::floor((y - bands.top) / bands.height), 0, bands.pages - 1);
    };
    return {page(y0), page(y1)};
}

// The vertical extent of a shape from its own attributes, grown by what a
// stroke and its joins may reach beyond; false for anything else (a path, a
// group, an image, a transformed shape), which every page gets.
// Every second number of a points list, without copying it.
std::vector<double> PointYs(QStringView points)
{
    std::vector<double> ys;
    auto separator = [](QChar c) { return c.isSpace() || c == u','; };
    for (qsizetype i = 0, count = 0; i < points.size();) {
        while (i < points.size() && separator(points[i])) ++i;
        qsizetype start = i;
        while (i < points.size() && !separator(points[i])) ++i;
        if (i > start && count++ % 2 == 1) ys.push_back(points.mid(start, i - start).toDouble());
    }
    return ys;
}

bool ShapeExtent(const QStringView name, const QXmlStreamAttributes &a, double *y0, double *y1)
{
    std::vector<double> ys;
    if (name == QLatin1String("polyline") || name == QLatin1String("polygon")) {
        ys = PointYs(a.value("points"));
    } else if (name == QLatin1String("rect")) {
        double y = a.value("y").toDouble();
        ys = {y, y + a.value("height").toDouble()};
    } else if (name == QLatin1String("line")) {
        ys = {a.value("y1").toDouble(), a.value("y2").toDouble()};
    }
    if (ys.empty()) return false;
    double reach = 50.0 + 10.0 * (a.hasAttribute("stroke-width") ? a.value("stroke-width").toDouble() : 1.0);
    *y0 = *std::min_element(ys.begin(), ys.end()) - reach;
    *y1 = *std::max_element(ys.begin(), ys.end()) + reach;
    return true;
}

// The SVG once per page without the texts it hands back, each copy holding
// the shapes that reach its page and everything else; rendering every shape
// on every page made the PDF grow with the square of the drawing's height.
// A text whose placement depends on something not read here (an ancestor's
// transform, CSS) stays. The SVG itself, once, when it cannot be read.
std::vector<QByteArray> SplitIntoPages(const QByteArray &svg, const PageBands &bands, std::vector<SvgText> *texts)
{
    std::vector<QByteArray> copies(bands.pages);
    std::vector<std::unique_ptr<QXmlStreamWriter>> writers;
    for (QByteArray &copy : copies) writers.push_back(std::make_unique<QXmlStreamWriter>(&copy));
    QXmlStreamReader reader(svg);
    std::vector<Inherited> stack{Inherited()};
    std::vector<std::pair<int, int>> reached{{0, bands.pages - 1}};  // the pages of each open element
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            stack.push_back(Inherit(stack.back(), reader.attributes(), reader.name()));
            SvgText text;
            if (reader.name() == QLatin1String("text") && !AncestorsTransformed(stack) &&
                ReadText(reader.attributes(), stack.back(), &text)) {
                bool preserve = reader.attributes().value("xml:space") == QLatin1String("preserve");
                QString content = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                static const QRegularExpression breaks("[\\t\\r\\n]");
                text.content = preserve ? content.replace(breaks, " ") : content.simplified();
                texts->push_back(text);
                stack.pop_back();
                continue;
            }
            double y0 = 0, y1 = 0;
            bool placed = bands.pages > 1 && !stack.back().transformed &&
                          ShapeExtent(reader.name(), reader.attributes(), &y0, &y1);
            reached.push_back(placed ? PagesReached(bands, y0, y1) : reached.back());
        }
        if (reader.hasError()) break;
        // The indentation between shapes draws nothing (a text's own spaces stay).
        if (reader.isWhitespace() && !InsideText(stack)) continue;
        for (int k = reached.back().first; k <= reached.back().second; ++k) writers[k]->writeCurrentToken(reader);
        if (reader.isEndElement()) {
            stack.pop_back();
            reached.pop_back();
        }
    }
    if (reader.hasError()) return {svg};
    return copies;
}

// Glyphs are laid out at 100 pixels and scaled down, as the SVG renderer
// does, so that small sizes keep their exact advances.
constexpr double kLayoutPixels = 100.0;

double BaselineShift(const QString &baseline, const QFontMetricsF &metrics)
{
    if (baseline == "text-before-edge" || baseline == "hanging" || baseline == "text-top") return metrics.ascent();
    if (baseline == "central" || baseline == "middle") return (metrics.ascent() - metrics.descent()) / 2;
    if (baseline == "text-after-edge" || baseline == "text-bottom" || baseline == "ideographic") return -metrics.descent();
    return 0.0;
}

// The font of the texts at the layout size; a tree's texts all share one,
// so it and its metrics are made once per family list, not once per text.
struct LayoutFont {
    QStringList families;
    QFont font;
    QFontMetricsF metrics{QFont()};
};

const LayoutFont &FontFor(const QStringList &families, std::unique_ptr<LayoutFont> &last)
{
    if (last && last->families == families) return *last;
    last = std::make_unique<LayoutFont>();
    last->families = families;
    last->font.setFamilies(families);
    last->font.setPixelSize(int(kLayoutPixels));
    last->font.setHintingPreference(QFont::PreferNoHinting);
    last->metrics = QFontMetricsF(last->font);
    return *last;
}

void PaintText(QPainter &painter, const QTransform &userToDevice, const SvgText &text, std::unique_ptr<LayoutFont> &last)
{
    if (!text.fill.isValid() || text.content.isEmpty()) return;
    const LayoutFont &layout = FontFor(text.families, last);
    const QFont &font = layout.font;
    const QFontMetricsF &metrics = layout.metrics;
    QPointF offset(-0.5 * text.anchor * metrics.horizontalAdvance(text.content), BaselineShift(text.baseline, metrics));
    painter.save();
    painter.setTransform(userToDevice);
    painter.translate(text.rotationCentre);
    painter.rotate(text.rotation);
    painter.translate(text.at - text.rotationCentre);
    painter.scale(text.size / kLayoutPixels, text.size / kLayoutPixels);
    painter.setFont(font);
    painter.setPen(text.fill);
    painter.drawText(offset, text.content);
    painter.restore();
}

// ---- The page ---------------------------------------------------------------

// Fonts and painting need a GUI application; the command line may not have
// one yet. Headless unless the caller chose a platform.
std::unique_ptr<QGuiApplication> EnsureGuiApplication()
{
    if (QCoreApplication::instance()) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "sigarbor";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

bool Fail(std::string *error, const std::string &message)
{
    if (error) *error = message;
    return false;
}

// The writer's page is whole points; the drawing keeps its exact size at the
// top left rather than be stretched by a fraction of a point.
// The tallest page (in points, PDF's default unit) that common readers open.
constexpr double kMaxPageUnits = 14400.0;

// A drawing taller than common readers open is cut into pages of equal height.
int PageCount(QSizeF points)
{
    return std::max(1, (int)std::ceil(points.height() / kMaxPageUnits - 1e-9));
}

// The view box of the SVG's root, which page bands divide; empty without one.
QRectF RootViewBox(const QXmlStreamAttributes &attributes)
{
    QStringList box = attributes.value("viewBox").toString().split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
    return box.size() == 4 ? QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble()) : QRectF();
}

// Paints the lines and areas of page k (texts come after): painter is in
// device units moved to the page, userToDevice maps the SVG's user units
// onto the whole drawing of the given size.
using PaintShapes = std::function<void(QPainter &painter, int k, const QRectF &target, const QTransform &userToDevice)>;

// box: the SVG's view box, empty when it has none.
bool RenderPdf(const PaintShapes &paintShapes, const QRectF &box, const std::vector<SvgText> &texts, QSizeF points,
               const std::string &pdfFile, std::string *error)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator("sigarbor");
    writer.setResolution(kPdfResolution);
    const int pages = PageCount(points);
    const double pageHeight = points.height() / pages;
    QSizeF page(std::ceil(points.width() - 1e-9), std::ceil(pageHeight - 1e-9));
    QPageSize pageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch);
    if (!writer.setPageLayout(QPageLayout(pageSize, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0))))
        return Fail(error, "cannot use a page of the drawing's size");
    QPainter painter;
    if (!painter.begin(&writer)) return Fail(error, "cannot write '" + pdfFile + "'");
    QRectF target(0, 0, points.width() * kPdfResolution / 72.0, points.height() * kPdfResolution / 72.0);
    QTransform userToDevice;
    if (!box.isEmpty())
        userToDevice = QTransform::fromTranslate(-box.x(), -box.y()) *
                       QTransform::fromScale(target.width() / box.width(), target.height() / box.height());
    const double deviceHeight = pageHeight * kPdfResolution / 72.0;
    std::unique_ptr<LayoutFont> font;
    for (int k = 0; k < pages; ++k) {
        if (k > 0) writer.newPage();
        const double top = k * deviceHeight;
        painter.save();
        painter.setClipRect(QRectF(0, 0, target.width(), deviceHeight));
        painter.translate(0, -top);
        paintShapes(painter, k, target, userToDevice);
        painter.restore();
        // The texts go on top of everything else: in an annotation layer they
        // sit on their own boxes and nothing is drawn over them. Each is
        // written on the page its baseline falls on.
        QTransform onPage = userToDevice * QTransform::fromTranslate(0, -top);
        for (const SvgText &text : texts) {
            double y = onPage.map(text.at).y();
            if (pages == 1 || (y >= 0 && y < deviceHeight)) PaintText(painter, onPage, text, font);
        }
    }
    if (!painter.end()) return Fail(error, "cannot finish '" + pdfFile + "'");
    return WriteOutputFile(pdfFile, std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())), error);
}

// ---- Our own annotation layers: read once, painted straight ---------------

// A line, area or rectangle with the pen and brush Qt's SVG renderer gives it.
struct Shape {
    enum Kind { Polyline, Polygon, Rect, Line } kind;
    QPolygonF points;  // a rectangle's or a line's two corners
    QPen pen;
    QBrush brush;
    std::pair<int, int> pages;  // first and last page it reaches
};

// An element's tag as our XML subset has it: its name and its attributes
// with entities and line ends resolved.
struct Tag {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string>> attributes;
    bool empty = false;  // written <name .../>

    const std::string *Find(std::string_view key) const
    {
        for (const auto &[name, value] : attributes)
            if (name == key) return &value;
        return nullptr;
    }
};

// A cursor over the document for the XML our annotation layer writer emits:
// elements, attributes, character data and the five entities with character
// references. Comments, CDATA, DOCTYPE and processing instructions other
// than the XML declaration are not ours: the reader then gives up and the
// document goes to Qt's reader.
struct XmlScan {
    std::string_view doc;
    size_t at = 0;

    bool AtEnd() const { return at >= doc.size(); }
    bool Starts(std::string_view s) const { return doc.substr(at, s.size()) == s; }
    void SkipSpace()
    {
        while (at < doc.size() && (doc[at] == ' ' || doc[at] == '\t' || doc[at] == '\n' || doc[at] == '\r')) ++at;
    }
    std::string_view Name()
    {
        size_t start = at;
        auto nameChar = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                   c == '-' || c == '_' || c == '.';
        };
        while (at < doc.size() && nameChar(doc[at])) ++at;
        return doc.substr(start, at - start);
    }
};

void AppendUtf8(std::string *out, unsigned code)
{
    if (code < 0x80) {
        *out += char(code);
    } else if (code < 0x800) {
        *out += char(0xC0 | (code >> 6));
        *out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out += char(0xE0 | (code >> 12));
        *out += char(0x80 | ((code >> 6) & 0x3F));
        *out += char(0x80 | (code & 0x3F));
    } else {
        *out += char(0xF0 | (code >> 18));
        *out += char(0x80 | ((code >> 12) & 0x3F));
        *out += char(0x80 | ((code >> 6) & 0x3F));
        *out += char(0x80 | (code & 0x3F));
    }
}

// Character data or an attribute value with its entities resolved and its
// line ends made one line feed (an attribute's white space one space, as
// XML normalises it); false for an entity XML does not define or a '<'.
bool Decode(std::string_view raw, bool attribute, std::string *out)
{
    out->clear();
    out->reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '<') return false;
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            c = '\n';
        }
        if (attribute && (c == '\n' || c == '\t')) c = ' ';
        if (c != '&') {
            *out += c;
            continue;
        }
        size_t end = raw.find(';', i);
        if (end == std::string_view::npos) return false;
        std::string_view entity = raw.substr(i + 1, end - i - 1);
        static const std::pair<std::string_view, char> named[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        auto found = std::find_if(std::begin(named), std::end(named), [entity](const auto &n) { return n.first == entity; });
        if (found != std::end(named)) {
            *out += found->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            unsigned code = 0;
            std::string_view digits = entity.substr(hex ? 2 : 1);
            auto [end_, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (ec != std::errc() || end_ != digits.data() + digits.size() || digits.empty() || code == 0 ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            AppendUtf8(out, code);
        } else {
            return false;
        }
        i = end;
    }
    return true;
}

// The tag at the cursor, which is just past its '<'.
bool ReadTag(XmlScan &scan, Tag *tag)
{
    tag->name = scan.Name();
    tag->attributes.clear();
    if (tag->name.empty()) return false;
    while (true) {
        size_t before = scan.at;
        scan.SkipSpace();
        if (scan.Starts("/>") || scan.Starts(">")) {
            tag->empty = scan.Starts("/>");
            scan.at += tag->empty ? 2 : 1;
            return true;
        }
        if (scan.at == before) return false;  // attributes are separated by white space
        std::string_view name = scan.Name();
        if (name.empty()) return false;
        scan.SkipSpace();
        if (!scan.Starts("=")) return false;
        ++scan.at;
        scan.SkipSpace();
        if (scan.AtEnd() || (scan.doc[scan.at] != '"' && scan.doc[scan.at] != '\'')) return false;
        size_t end = scan.doc.find(scan.doc[scan.at], scan.at + 1);
        if (end == std::string_view::npos || tag->Find(name)) return false;
        std::string value;
        if (!Decode(scan.doc.substr(scan.at + 1, end - scan.at - 1), true, &value)) return false;
        tag->attributes.emplace_back(name, std::move(value));
        scan.at = end + 1;
    }
}

// The character data up to the element's end tag, which must follow it.
bool ReadContent(XmlScan &scan, std::string_view name, std::string *content)
{
    size_t end = scan.doc.find('<', scan.at);
    if (end == std::string_view::npos || !Decode(scan.doc.substr(scan.at, end - scan.at), false, content)) return false;
    scan.at = end;
    if (!scan.Starts("</")) return false;
    scan.at += 2;
    if (scan.Name() != name) return false;
    scan.SkipSpace();
    if (!scan.Starts(">")) return false;
    ++scan.at;
    return true;
}

// What the annotation layer writer emits, attribute by attribute; anything
// else sends the whole document to Qt's SVG renderer.
struct ElementRule {
    std::string_view name;
    std::vector<std::string_view> attributes;
};

const ElementRule *RuleFor(std::string_view name)
{
    static const std::vector<std::string_view> stroke{"id", "fill", "stroke", "stroke-width", "stroke-dasharray",
                                                      "stroke-dashoffset"};
    auto with = [](std::vector<std::string_view> list, std::initializer_list<std::string_view> more) {
        list.insert(list.end(), more);
        return list;
    };
    static const std::vector<ElementRule> rules{
        {"svg", {"xmlns", "xmlns:inkscape", "version", "baseProfile", "width", "height", "viewBox"}},
        {"g", {"id", "class", "inkscape:groupmode", "inkscape:label", "color"}},
        {"desc", {}},
        {"polyline", with(stroke, {"points"})},
        {"polygon", with(stroke, {"points"})},
        {"rect", with(stroke, {"x", "y", "width", "height"})},
        {"line", with(stroke, {"x1", "y1", "x2", "y2"})},
        {"text",
         {"id", "xml:space", "x", "y", "font-family", "font-size", "fill", "text-anchor", "dominant-baseline", "transform"}},
    };
    for (const ElementRule &rule : rules)
        if (name == rule.name) return &rule;
    return nullptr;
}

bool OnlyKnownAttributes(const ElementRule &rule, const Tag &tag)
{
    return std::all_of(tag.attributes.begin(), tag.attributes.end(), [&rule](const auto &a) {
        return std::find(rule.attributes.begin(), rule.attributes.end(), a.first) != rule.attributes.end();
    });
}

// One plain number, the whole of text.
bool ParseNumber(std::string_view text, double *value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*value);
}

// Numbers separated by white space or commas; false when one does not read.
bool ReadNumbers(std::string_view list, std::vector<double> *numbers)
{
    auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; };
    for (size_t i = 0; i < list.size();) {
        while (i < list.size() && separator(list[i])) ++i;
        size_t start = i;
        while (i < list.size() && !separator(list[i])) ++i;
        if (i == start) break;
        double value = 0;
        if (!ParseNumber(list.substr(start, i - start), &value)) return false;
        numbers->push_back(value);
    }
    return true;
}

bool ReadNumber(const Tag &tag, std::string_view name, double fallback, double *value)
{
    const std::string *text = tag.Find(name);
    *value = fallback;
    return !text || ParseNumber(*text, value);
}

// A paint: "none" gives no colour; false when it does not read.
bool ReadPaint(std::string_view text, QColor *colour)
{
    *colour = text == "none" ? QColor() : ParseColour(QString::fromUtf8(text.data(), qsizetype(text.size())));
    return text == "none" || colour->isValid();
}

// The pen as Qt's SVG renderer sets it: flat caps, SVG miter joins with a
// limit of 4, and dashes in units of the pen's width.
bool ReadPen(const Tag &tag, QPen *pen)
{
    QColor colour;
    double width = 1, offset = 0;
    const std::string *stroke = tag.Find("stroke");
    if (!ReadPaint(stroke ? std::string_view(*stroke) : "none", &colour) || !ReadNumber(tag, "stroke-width", 1.0, &width) ||
        !ReadNumber(tag, "stroke-dashoffset", 0.0, &offset))
        return false;
    if (!colour.isValid()) {
        *pen = QPen(Qt::NoPen);
        return true;
    }
    *pen = QPen(QBrush(colour), width, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
    pen->setMiterLimit(4);
    std::vector<double> dashes;
    const std::string *dashText = tag.Find("stroke-dasharray");
    if (dashText && !ReadNumbers(*dashText, &dashes)) return false;
    if (dashes.empty()) return true;
    if (dashes.size() % 2 == 1) dashes.insert(dashes.end(), dashes.begin(), dashes.end());
    const double unit = width != 0 && width != 1 ? width : 1.0;
    QList<double> pattern;
    for (double dash : dashes) pattern.push_back(dash / unit);
    pen->setDashPattern(pattern);
    pen->setDashOffset(offset / unit);
    return true;
}

// The corners or points of a shape element; false when they do not read.
bool ReadPoints(const Tag &tag, QPolygonF *points)
{
    std::vector<double> numbers;
    if (tag.name == "polyline" || tag.name == "polygon") {
        const std::string *list = tag.Find("points");
        if (list && (!ReadNumbers(*list, &numbers) || numbers.size() % 2 == 1)) return false;
    } else {
        const bool rect = tag.name == "rect";
        double v[4];
        const char *names[2][4] = {{"x1", "y1", "x2", "y2"}, {"x", "y", "width", "height"}};
        for (int i = 0; i < 4; ++i)
            if (!ReadNumber(tag, names[rect][i], 0.0, &v[i])) return false;
        if (rect && (v[2] < 0 || v[3] < 0)) return false;
        numbers = rect ? std::vector<double>{v[0], v[1], v[0] + v[2], v[1] + v[3]} : std::vector<double>{v[0], v[1], v[2], v[3]};
    }
    points->reserve(qsizetype(numbers.size() / 2));
    for (size_t i = 0; i + 1 < numbers.size(); i += 2) points->push_back(QPointF(numbers[i], numbers[i + 1]));
    return true;
}

bool ReadShape(const Tag &tag, const PageBands &bands, Shape *shape)
{
    static const std::string_view kinds[] = {"polyline", "polygon", "rect", "line"};
    shape->kind = Shape::Kind(std::find(std::begin(kinds), std::end(kinds), tag.name) - std::begin(kinds));
    QColor fill;
    const std::string *fillText = tag.Find("fill");
    if (!ReadPen(tag, &shape->pen) || !ReadPaint(fillText ? std::string_view(*fillText) : "black", &fill) ||
        !ReadPoints(tag, &shape->points))
        return false;
    shape->brush = fill.isValid() ? QBrush(fill) : QBrush();
    // A filled polyline is drawn by the renderer as an area and a line.
    if (shape->kind == Shape::Polyline && fill.isValid()) return false;
    double y0 = 0, y1 = 0;
    if (!shape->points.isEmpty()) {
        QRectF extent = shape->points.boundingRect();
        double width = 1;
        ReadNumber(tag, "stroke-width", 1.0, &width);
        double reach = 50.0 + 10.0 * width;
        y0 = extent.top() - reach;
        y1 = extent.bottom() + reach;
    }
    shape->pages = bands.pages > 1 ? PagesReached(bands, y0, y1) : std::pair<int, int>{0, 0};
    return true;
}

bool ReadOwnText(XmlScan &scan, const Tag &tag, std::vector<SvgText> *texts)
{
    QXmlStreamAttributes attributes;
    for (const auto &[name, value] : tag.attributes)
        attributes.append(QString::fromUtf8(name.data(), qsizetype(name.size())),
                          QString::fromUtf8(value.data(), qsizetype(value.size())));
    SvgText text;
    std::string content;
    if (!ReadText(attributes, Inherit(Inherited(), attributes, u"text"), &text) ||
        (!tag.empty && !ReadContent(scan, tag.name, &content)))
        return false;
    const std::string *space = tag.Find("xml:space");
    if (space && *space == "preserve") {
        std::replace_if(content.begin(), content.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
        text.content = QString::fromUtf8(content.data(), qsizetype(content.size()));
    } else {
        text.content = QString::fromUtf8(content.data(), qsizetype(content.size())).simplified();
    }
    texts->push_back(std::move(text));
    return true;
}

// One element of the document, its start tag read.
bool ReadOwnElement(XmlScan &scan, const Tag &tag, const PageBands &bands, std::vector<Shape> *shapes,
                    std::vector<SvgText> *texts)
{
    std::string ignored;
    if (tag.name == "text") return ReadOwnText(scan, tag, texts);
    if (tag.name == "desc") return tag.empty || ReadContent(scan, tag.name, &ignored);
    if (tag.name == "svg" || tag.name == "g") return true;
    Shape shape;
    if (!ReadShape(tag, bands, &shape)) return false;
    shapes->push_back(std::move(shape));
    return true;
}

// The shapes and texts of an SVG in the subset the annotation layer writer
// emits, read in one pass; false for any other SVG.
bool ReadOwnSubset(const QByteArray &svg, const PageBands &bands, std::vector<Shape> *shapes, std::vector<SvgText> *texts)
{
    XmlScan scan{std::string_view(svg.constData(), size_t(svg.size()))};
    if (scan.Starts("<?xml ")) {
        size_t end = scan.doc.find("?>");
        if (end == std::string_view::npos) return false;
        std::string_view declaration = scan.doc.substr(0, end);
        size_t encoding = declaration.find("encoding=");
        if (encoding != std::string_view::npos && declaration.substr(encoding + 10, 5) != "UTF-8" &&
            declaration.substr(encoding + 10, 5) != "utf-8")
            return false;
        scan.at = end + 2;
    }
    std::vector<std::string_view> open;
    bool rootDone = false;
    Tag tag;
    while (true) {
        scan.SkipSpace();
        if (scan.AtEnd()) return rootDone;
        if (rootDone || !scan.Starts("<")) return false;  // character data between shapes is not ours
        ++scan.at;
        if (scan.Starts("/")) {
            ++scan.at;
            if (open.empty() || scan.Name() != open.back()) return false;
            scan.SkipSpace();
            if (!scan.Starts(">")) return false;
            ++scan.at;
            open.pop_back();
            rootDone = open.empty();
            continue;
        }
        if (!ReadTag(scan, &tag)) return false;
        const ElementRule *rule = RuleFor(tag.name);
        if (!rule || (tag.name == "svg") != open.empty() || !OnlyKnownAttributes(*rule, tag)) return false;
        if (open.empty()) {
            const std::string *ns = tag.Find("xmlns");
            if (!ns || *ns != "http://www.w3.org/2000/svg") return false;
        }
        const bool container = tag.name == "svg" || tag.name == "g";
        if (!ReadOwnElement(scan, tag, bands, shapes, texts)) return false;
        if (container && !tag.empty) {
            open.push_back(tag.name);
        } else if (container) {
            rootDone = open.empty();
        } else if (!tag.empty && tag.name != "text" && tag.name != "desc") {
            std::string content;  // a shape written <polyline ...></polyline>
            if (!ReadContent(scan, tag.name, &content) ||
                content.find_first_not_of(" \t\n") != std::string::npos)
                return false;
        }
    }
}

void PaintShapesOfPage(QPainter &painter, int k, const QTransform &userToDevice, const std::vector<Shape> &shapes)
{
    painter.setWorldTransform(userToDevice, true);
    for (const Shape &shape : shapes) {
        if (k < shape.pages.first || k > shape.pages.second) continue;
        if (painter.pen() != shape.pen) painter.setPen(shape.pen);
        if (painter.brush() != shape.brush) painter.setBrush(shape.brush);
        switch (shape.kind) {
        case Shape::Polyline: painter.drawPolyline(shape.points); break;
        case Shape::Polygon: painter.drawPolygon(shape.points, Qt::WindingFill); break;
        case Shape::Rect: painter.drawRect(QRectF(shape.points[0], shape.points[1])); break;
        case Shape::Line:
            if (shape.pen.widthF() != 0) painter.drawLine(shape.points[0], shape.points[1]);
            break;
        }
    }
}

// Any other SVG: one copy per page, each drawn by Qt's SVG renderer.
bool RenderThroughQtSvg(QByteArray svg, const PageBands &bands, QSizeF points, const std::string &svgFile,
                        const std::string &pdfFile, std::string *error)
{
    std::vector<SvgText> texts;
    std::vector<QByteArray> pageSvgs = SplitIntoPages(svg, bands, &texts);
    svg = QByteArray();
    auto renderer = std::make_unique<QSvgRenderer>(pageSvgs[0]);
    if (!renderer->isValid()) return Fail(error, "'" + svgFile + "' is not an SVG drawing that can be rendered");
    if (points.isEmpty()) points = QSizeF(renderer->defaultSize()) * 0.75;
    if (points.isEmpty()) return Fail(error, "'" + svgFile + "' has no size");
    auto paint = [&](QPainter &painter, int k, const QRectF &target, const QTransform &) {
        if (k > 0 && pageSvgs.size() > 1) {
            renderer = std::make_unique<QSvgRenderer>(pageSvgs[k]);
            pageSvgs[k] = QByteArray();
        }
        renderer->render(&painter, target);
    };
    return RenderPdf(paint, renderer->viewBoxF(), texts, points, pdfFile, error);
}

}  // namespace

bool WriteSvgAsPdf(const std::string &svgFile, const std::string &pdfFile, std::string *error)
{
    QFile input(QString::fromStdString(svgFile));
    if (!input.open(QIODevice::ReadOnly))
        return Fail(error, "cannot open '" + svgFile + "': " + input.errorString().toStdString());
    QByteArray svg = input.readAll();
    std::unique_ptr<QGuiApplication> application = EnsureGuiApplication();
    const QXmlStreamAttributes root = RootAttributes(svg);
    QSizeF points = SvgSizeInPoints(root);
    QRectF box = RootViewBox(root);
    // Without a size of its own or a view box the pages cannot be told apart
    // before rendering: every page then gets the whole drawing.
    PageBands bands{points.isEmpty() || box.isEmpty() ? 1 : PageCount(points), box.y(), 0.0};
    bands.height = box.height() / bands.pages;
    std::vector<Shape> shapes;
    std::vector<SvgText> texts;
    if (!points.isEmpty() && !box.isEmpty() && ReadOwnSubset(svg, bands, &shapes, &texts)) {
        svg = QByteArray();
        auto paint = [&shapes](QPainter &painter, int k, const QRectF &, const QTransform &userToDevice) {
            PaintShapesOfPage(painter, k, userToDevice, shapes);
        };
        return RenderPdf(paint, box, texts, points, pdfFile, error);
    }
    return RenderThroughQtSvg(std::move(svg), bands, points, svgFile, pdfFile, error);
}

#else

bool WriteSvgAsPdf(const std::string &, const std::string &, std::string *error)
{
    if (error) *error = "PDF output needs Qt's SVG module, which this build does not have";
    return false;
}

#endif
