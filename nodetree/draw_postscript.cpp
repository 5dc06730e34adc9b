// PostScript output of the drawing primitives: operators written as text to
// the view's stream, y flipped against viewHeight. Node faces are filled as
// on the screen; the screen's opacity patterns over a face are not written.
#include "nodetree/draw_postscript.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int PsX(double x)
{
    return static_cast<int>(x);
}

int PsY(const NodeTreeView *view, double y)
{
    return static_cast<int>(view->viewHeight - y);
}

void PsDrawPolyline(NodeTreeView *view, QguiContext *, const double *xs, const double *ys, int count, int width,
                    QColour *colour, const signed char *pattern, int, int, int lineStyle)
{
    QFile *ps = view->psStream;
    pattern = PatternOrDefaultDash(pattern, lineStyle);
    qfio_Fprintf(ps, "newpath \n");
    qfio_Fprintf(ps, "%f %f %f setrgbcolor \n", colour->red, colour->green, colour->blue);
    qfio_Fprintf(ps, "%d setlinewidth \n", width);
    if (pattern != nullptr) qfio_Fprintf(ps, "[%d %d] 0 setdash \n", int(pattern[0]), int(pattern[1]));
    if (count >= 1) qfio_Fprintf(ps, "%d %d moveto \n", PsX(xs[0]), PsY(view, ys[0]));
    for (int i = 1; i < count; ++i) qfio_Fprintf(ps, "%d %d lineto \n", PsX(xs[i]), PsY(view, ys[i]));
    qfio_Fprintf(ps, "stroke \n");
    qfio_Fprintf(ps, "[] 0 setdash \n");
}

// One filled path through the points; fill closes it.
void PsFillPath(NodeTreeView *view, const double *xs, const double *ys, int count, const QColour *colour)
{
    QFile *ps = view->psStream;
    qfio_Fprintf(ps, "newpath \n");
    qfio_Fprintf(ps, "%f %f %f setrgbcolor \n", colour->red, colour->green, colour->blue);
    qfio_Fprintf(ps, "%d %d moveto \n", PsX(xs[0]), PsY(view, ys[0]));
    for (int i = 1; i < count; ++i) qfio_Fprintf(ps, "%d %d lineto \n", PsX(xs[i]), PsY(view, ys[i]));
    qfio_Fprintf(ps, "fill \n");
}

void PsFillRectangle(NodeTreeView *view, QguiContext *, double x, double y, double w, double h, QColour *colour)
{
    double xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    PsFillPath(view, xs, ys, 4, colour);
}

// Fewer than three points enclose nothing, as on the screen.
void PsFillPolygon(NodeTreeView *view, QguiContext *, const double *xs, const double *ys, int count,
                   QColour *colour)
{
    if (count >= 3) PsFillPath(view, xs, ys, count, colour);
}

// The screen's translucent pattern over a face has no PostScript of level 2;
// the face under it is filled already.
void PsFillPolygonOpacity(NodeTreeView *, QguiContext *, const double *, const double *, int, QColour *,
                          const QguiOpacityFill *)
{
}

// PostScript turns the other way from the screen's angles.
double PsAngle(double angle)
{
    if (angle == 270.0) return 90.0;
    if (angle == 90.0) return 270.0;
    return angle;
}

void PsDrawText(NodeTreeView *view, QguiContext *, const char *text, double x, double y, const char *fontName, int,
                QColour *colour, int justification, double angle)
{
    if (text == nullptr) return;
    QFile *ps = view->psStream;
    if (angle != 0.0) y = y + static_cast<double>(std::char_traits<char>::length(text)) + 20;
    qfio_Fprintf(ps, "newpath \n");
    qfio_Fprintf(ps, "%d %d moveto \n", PsX(x), PsY(view, y));
    qfio_Fprintf(ps, "%f %f %f setrgbcolor \n", colour->red, colour->green, colour->blue);
    qfio_Fprintf(ps, IsFixedFont(fontName) ? "/Times-Roman 9 epsFont\n" : "/Helvetica 10 epsFont \n");
    double mapped = angle != 0.0 ? PsAngle(angle) : 0.0;
    if (angle != 0.0) qfio_Fprintf(ps, "%d rotate \n", static_cast<int>(mapped));
    NodeTreePsShowText(view, text, justification);
    // Undo by the negated number: "-%d" of a negative angle would not parse.
    if (mapped != 0.0) qfio_Fprintf(ps, "%d rotate \n", -static_cast<int>(mapped));
}

// A string literal that a DSC reader cannot mistake for structure: control
// bytes, bytes past ASCII and every % become octal escapes, so no line of
// the file can start with a comment, and long texts continue on the next
// line (a backslash before a line break is no part of the string), so that
// every line stays within the conventions' 255 characters.
std::string PsStringLiteral(std::string_view text)
{
    constexpr size_t kLineRoom = 160;  // leaves room for the operators after the last part
    std::string literal = "(";
    size_t lineStart = 0;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        char piece[8];
        if (c < 0x20 || c >= 0x7f || c == '%') std::snprintf(piece, sizeof piece, "\\%03o", c);
        else if (c == '\\' || c == '(' || c == ')') std::snprintf(piece, sizeof piece, "\\%c", c);
        else std::snprintf(piece, sizeof piece, "%c", c);
        if (literal.size() - lineStart + std::strlen(piece) > kLineRoom) {
            literal += "\\\n";
            lineStart = literal.size();
        }
        literal += piece;
    }
    return literal + ")";
}

}  // namespace

void NodeTreePsShowText(NodeTreeView *view, const char *text, int justification)
{
    std::string literal = PsStringLiteral(text != nullptr ? text : "");
    QFile *ps = view->psStream;
    switch (justification) {
    case 1:
        qfio_Fprintf(ps, "%s dup stringwidth pop", literal.c_str());
        qfio_Fprintf(ps, " 2 div neg 0 rmoveto");
        break;
    case 2:
        qfio_Fprintf(ps, "%s dup stringwidth pop", literal.c_str());
        qfio_Fprintf(ps, " neg 0 rmoveto");
        break;
    default: qfio_Fprintf(ps, "%s", literal.c_str()); break;  // 0 and unknown codes: left
    }
    qfio_Fprintf(ps, " show\n");
}

const DrawBackend PostScriptDrawBackend = {
    .drawPolyline = PsDrawPolyline,
    .fillRectangle = PsFillRectangle,
    .fillPolygon = PsFillPolygon,
    .fillPolygonOpacity = PsFillPolygonOpacity,
    .drawText = PsDrawText,
};
