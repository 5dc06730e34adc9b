// postscript.cpp: the document header and page set-up of PostScript output.
//
// The header is a DSC 3.0 prolog for one US-Letter or A4 page. It defines epsFont, the
// font selection the drawing operators use ("/Helvetica 10 epsFont"), with
// selectfont, and names the two fonts the drawing code selects (Helvetica,
// Times-Roman: both resident in every PostScript interpreter). One page per
// document; the caller writes the picture, showpage and the trailer.
#include "internal.h"

using namespace orvui;

namespace {

struct Paper {
    const char *name;
    int width, height;  // points
};
const Paper papers[] = {{"Letter", 612, 792}, {"A4", 595, 842}};

const Paper &PaperOf(int paper) { return papers[paper == QGUI_PAPER_A4 ? 1 : 0]; }

}  // namespace

extern "C" {

void qgui_PSPaperSize(int paper, int *width, int *height)
{
    if (width) *width = PaperOf(paper).width;
    if (height) *height = PaperOf(paper).height;
}

void qgui_PSWritePostScriptHeader(QFile *stream) { qgui_PSWritePostScriptHeaderFor(stream, QGUI_PAPER_LETTER); }

void qgui_PSWritePostScriptHeaderFor(QFile *stream, int paper)
{
    if (!stream) return;
    const Paper &p = PaperOf(paper);
    qfio_Fprintf(stream,
                 "%%!PS-Adobe-3.0\n"
                 "%%%%Creator: orvui\n"
                 "%%%%Pages: 1\n"
                 "%%%%BoundingBox: 0 0 %d %d\n"
                 "%%%%DocumentMedia: %s %d %d 0 () ()\n"
                 "%%%%DocumentNeededResources: font Helvetica Times-Roman\n"
                 "%%%%LanguageLevel: 2\n"
                 "%%%%EndComments\n"
                 "%%%%BeginProlog\n"
                 "/epsFont /selectfont load def\n"
                 "%%%%EndProlog\n"
                 "%%%%BeginSetup\n"
                 "%%%%BeginFeature: *PageSize %s\n"
                 "<< /PageSize [%d %d] >> setpagedevice\n"
                 "%%%%EndFeature\n"
                 "%%%%EndSetup\n",
                 p.width, p.height, p.name, p.width, p.height, p.name, p.width, p.height);
}

// Black, one-unit solid lines, and Helvetica 10 until the drawing says otherwise.
void qgui_PSPrepareAPage(QFile *stream)
{
    if (!stream) return;
    qfio_Fprintf(stream, "%%%%Page: 1 1\n"
                         "%%%%BeginPageSetup\n"
                         "0 setgray 1 setlinewidth [] 0 setdash 0 setlinecap 0 setlinejoin\n"
                         "/Helvetica 10 epsFont\n"
                         "%%%%EndPageSetup\n");
}

}  // extern "C"
