// The SVG document of an annotation layer. Written by hand rather than with
// an XML library so that orvix keeps to the standard library; every text that
// reaches the file goes through AppendEscaped, which also turns byte
// sequences that are not UTF-8 and characters XML forbids into U+FFFD, so any
// title still gives a well-formed document.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#include "annotation_internal.h"

namespace {
constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence at text[i]; an invalid one yields U+FFFD and
// consumes one byte, so decoding always advances.
char32_t DecodeUtf8(std::string_view text, size_t &i)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 1) return text[i++];
    if (length == 0 || i + length > text.size()) {
        ++i;
        return replacementCharacter;
    }
    char32_t code = lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return replacementCharacter;
        }
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;  // overlong forms and surrogates are not UTF-8
        return replacementCharacter;
    }
    i += length;
    return code;
}

bool AllowedInXml(char32_t c)
{
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    return c != 0xFFFE && c != 0xFFFF;
}

void AppendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Character data or an attribute value (quoted with "): white space other
// than a blank is written as a reference in attributes, where a parser
// would otherwise fold it into a blank.
void AppendEscaped(std::string &out, std::string_view text, bool attribute)
{
    for (size_t i = 0; i < text.size();) {
        char32_t c = DecodeUtf8(text, i);
        if (!AllowedInXml(c)) c = replacementCharacter;
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += "&#13;"; break;
        default: AppendUtf8(out, c);
        }
    }
}

// Shortest text that reads back as the same double, independent of the
// process locale (a decimal comma would break the document).
std::string Number(double value)
{
    if (!std::isfinite(value)) return "0";
    if (value == 0.0) return "0";  // no "-0"
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A name usable as an XML id: letters, digits, '-', '_' and '.', not starting
// with a digit; made unique within the document.
std::string IdFor(std::string_view name, std::set<std::string> &used)
{
    // ASCII only, whatever the process locale says a letter is.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto kept = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'; };
    std::string id;
    for (char c : name) id += kept(c) ? c : '_';
    if (id.empty() || !letter(id[0])) id.insert(0, "g_");
    std::string unique = id;
    for (int k = 2; used.count(unique); ++k) unique = id + "-" + std::to_string(k);
    used.insert(unique);
    return unique;
}

struct Page {
    double left, top;  // annotation x of the page's left edge, y of its top edge
    double width, height;
};

Page PageOf(const QAnnotationInfo *info)
{
    if (!info->hasBoundingBox) return Page{0, 0, 1, 1};
    const QBbox &b = info->boundingBox;
    double left = std::min(b.x1, b.x2), right = std::max(b.x1, b.x2);
    double bottom = std::min(b.y1, b.y2), top = std::max(b.y1, b.y2);
    return Page{left, top, right - left, top - bottom};
}

struct SvgWriter {
    std::string out;
    const QAnnotationInfo *info;
    Page page;
    std::set<std::string> ids;
    int depth;

    void Indent() { out.append(static_cast<size_t>(depth) * 2, ' '); }
    void Attribute(const char *name, std::string_view value)
    {
        out += ' ';
        out += name;
        out += "=\"";
        AppendEscaped(out, value, true);
        out += '"';
    }
    double X(double x) const { return x - page.left; }
    double Y(double y) const { return page.top - y; }  // annotation y is up, SVG y is down
};

const QAntStyle *Find(const SvgWriter &w, int id, int kind) { return qant_StyleLibraryFind(w.info->library, id, kind); }

std::string ColourText(const SvgWriter &w, int colourId)
{
    const QAntStyle *colour = Find(w, colourId, QANT_STYLE_COLOR);
    if (!colour) return "rgb(0,0,0)";
    const QAntColorStyle &c = colour->u.colour;
    return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

std::string FillColour(const SvgWriter &w, int fillStyleId)
{
    const QAntStyle *fill = Find(w, fillStyleId, QANT_STYLE_FILL);
    return ColourText(w, fill ? fill->u.fill.colourId : 0);
}

std::string PointsText(const SvgWriter &w, const QAntPathDetail *path)
{
    std::string points;
    for (int i = 0; i < path->count; ++i) {
        if (i) points += ' ';
        points += Number(w.X(path->points[2 * i])) + "," + Number(w.Y(path->points[2 * i + 1]));
    }
    return points;
}

void WritePolyline(SvgWriter &w, const QAntPathDetail *path)
{
    const QAntStyle *line = Find(w, path->styleId, QANT_STYLE_LINE);
    w.Indent();
    w.out += "<polyline";
    w.Attribute("points", PointsText(w, path));
    w.Attribute("fill", "none");
    w.Attribute("stroke", ColourText(w, line ? line->u.line.colourId : 0));
    // A zero width means the thinnest line the device draws, as in PostScript;
    // SVG would draw nothing.
    double width = line && line->u.line.width > 0.0 ? line->u.line.width : 1.0;
    w.Attribute("stroke-width", Number(width));
    if (line && line->u.line.dashOff > 0.0 && line->u.line.dashOn > 0.0) {
        w.Attribute("stroke-dasharray", Number(line->u.line.dashOn) + " " + Number(line->u.line.dashOff));
        if (line->u.line.dashOffset != 0) w.Attribute("stroke-dashoffset", std::to_string(line->u.line.dashOffset));
    }
    w.out += "/>\n";
}

void WritePolygon(SvgWriter &w, const QAntPathDetail *path)
{
    w.Indent();
    w.out += "<polygon";
    w.Attribute("points", PointsText(w, path));
    w.Attribute("fill", FillColour(w, path->styleId));
    w.Attribute("stroke", "none");
    w.out += "/>\n";
}

std::string RotateText(double radians, double x, double y)
{
    // Counter-clockwise in y-up coordinates is clockwise-negative in SVG.
    // Rounded so that a quarter turn reads 270, not 270.00000000000006.
    double degrees = std::round(-radians * 180.0 / M_PI * 1e9) / 1e9;
    return "rotate(" + Number(degrees) + " " + Number(x) + " " + Number(y) + ")";
}

void WriteRectangle(SvgWriter &w, const QAntRectangleDetail *r)
{
    double width = std::fabs(r->width), height = std::fabs(r->height);
    double cx = w.X(r->centreX), cy = w.Y(r->centreY);
    w.Indent();
    w.out += "<rect";
    w.Attribute("x", Number(cx - width * 0.5));
    w.Attribute("y", Number(cy - height * 0.5));
    w.Attribute("width", Number(width));
    w.Attribute("height", Number(height));
    w.Attribute("fill", FillColour(w, r->fillStyleId));
    if (r->rotation != 0.0) w.Attribute("transform", RotateText(r->rotation, cx, cy));
    w.out += "/>\n";
}

const char *FontFamily(const char *fontFile)
{
    if (fontFile && std::string_view(fontFile) == "school.otl") return "Courier, 'Nimbus Mono PS', monospace";
    return "Helvetica, 'Nimbus Sans', Arial, sans-serif";  // "sans.otl" and anything unknown
}

void WriteText(SvgWriter &w, const QAntTextDetail *t)
{
    static const char *anchors[] = {"start", "middle", "end"};
    static const char *baselines[] = {"text-before-edge", "central", nullptr, "text-after-edge"};
    const QAntStyle *style = Find(w, t->textStyleId, QANT_STYLE_TEXT);
    double x = w.X(t->x), y = w.Y(t->y);
    w.Indent();
    w.out += "<text xml:space=\"preserve\"";
    w.Attribute("x", Number(x));
    w.Attribute("y", Number(y));
    w.Attribute("font-family", FontFamily(style ? style->u.text.fontFile : nullptr));
    w.Attribute("font-size", Number(t->size > 0.0 ? t->size : 10.0));
    w.Attribute("fill", FillColour(w, style ? style->u.text.fillStyleId : 0));
    w.Attribute("text-anchor", anchors[t->justification >= 0 && t->justification <= 2 ? t->justification : 0]);
    if (t->vertical >= 0 && t->vertical <= 3 && baselines[t->vertical])
        w.Attribute("dominant-baseline", baselines[t->vertical]);
    if (t->angle != 0.0) w.Attribute("transform", RotateText(t->angle, x, y));
    w.out += '>';
    if (t->text) AppendEscaped(w.out, t->text, false);
    w.out += "</text>\n";
}

void WriteChain(SvgWriter &w, const QAntElement *element);

void WriteGroup(SvgWriter &w, const QAntGroupDetail *g)
{
    w.Indent();
    w.out += "<g";
    w.Attribute("id", IdFor(g->name ? g->name : "group", w.ids));
    if (g->name) w.Attribute("inkscape:label", g->name);
    w.out += ">\n";
    ++w.depth;
    if (g->description) {
        w.Indent();
        w.out += "<desc>";
        AppendEscaped(w.out, g->description, false);
        w.out += "</desc>\n";
    }
    WriteChain(w, g->members);
    --w.depth;
    w.Indent();
    w.out += "</g>\n";
}

void WriteChain(SvgWriter &w, const QAntElement *element)
{
    for (; element; element = element->next) {
        if (!element->detail) continue;
        switch (element->kind) {
        case QANT_POLYLINE: WritePolyline(w, static_cast<const QAntPathDetail *>(element->detail)); break;
        case QANT_POLYGON: WritePolygon(w, static_cast<const QAntPathDetail *>(element->detail)); break;
        case QANT_RECTANGLE: WriteRectangle(w, static_cast<const QAntRectangleDetail *>(element->detail)); break;
        case QANT_TEXT: WriteText(w, static_cast<const QAntTextDetail *>(element->detail)); break;
        case QANT_GROUP: WriteGroup(w, static_cast<const QAntGroupDetail *>(element->detail)); break;
        default: break;
        }
    }
}
}  // namespace

std::string RenderAnnotationSvg(const QAnnotationInfo *info, const char *layerName, const QVgrColor &colour)
{
    SvgWriter w{{}, info, PageOf(info), {}, 0};
    // A page of no extent would make viewers draw nothing at all.
    double width = w.page.width > 0.0 ? w.page.width : 1.0, height = w.page.height > 0.0 ? w.page.height : 1.0;
    w.out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    w.out += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\""
             " version=\"1.1\"";
    w.Attribute("width", Number(width) + "pt");
    w.Attribute("height", Number(height) + "pt");
    w.Attribute("viewBox", "0 0 " + Number(width) + " " + Number(height));
    w.out += ">\n";
    w.depth = 1;
    w.Indent();
    w.out += "<g";
    std::string name = layerName ? layerName : "Annotation";
    w.Attribute("id", IdFor("layer-" + name, w.ids));
    w.Attribute("class", "layer");
    w.Attribute("inkscape:groupmode", "layer");
    w.Attribute("inkscape:label", name);
    w.Attribute("color", "rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
                             std::to_string(colour.blue) + ")");
    w.out += ">\n";
    w.depth = 2;
    WriteChain(w, info->elements);
    w.depth = 1;
    w.Indent();
    w.out += "</g>\n</svg>\n";
    return w.out;
}
