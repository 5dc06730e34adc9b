/*
 * postscript.cpp: the document header and page set-up of PostScript output.
 *
 * The header is a DSC 3.0 prolog for one US-Letter page (what the drawing
 * code centres its picture on: the point 288 396). It defines epsFont, the
 * font selection the drawing operators use ("/Helvetica 10 epsFont"), with
 * selectfont, and names the two fonts the drawing code selects (Helvetica,
 * Times-Roman: both resident in every PostScript interpreter). One page per
 * document; the caller writes the picture, showpage and the trailer.
 */
#include "internal.h"

using namespace orvui;

extern "C" {

void qgui_PSWritePostScriptHeader(QFile *stream) {
    if (!stream) return;
    qfio_Fprintf(stream,
                 "%%!PS-Adobe-3.0\n"
                 "%%%%Creator: orvui\n"
                 "%%%%Pages: 1\n"
                 "%%%%BoundingBox: 0 0 612 792\n"
                 "%%%%DocumentMedia: Letter 612 792 0 () ()\n"
                 "%%%%DocumentNeededResources: font Helvetica Times-Roman\n"
                 "%%%%LanguageLevel: 2\n"
                 "%%%%EndComments\n"
                 "%%%%BeginProlog\n"
                 "/epsFont /selectfont load def\n"
                 "%%%%EndProlog\n"
                 "%%%%BeginSetup\n"
                 "%%%%BeginFeature: *PageSize Letter\n"
                 "<< /PageSize [612 792] >> setpagedevice\n"
                 "%%%%EndFeature\n"
                 "%%%%EndSetup\n");
}

/* Black, one-unit solid lines, and Helvetica 10 until the drawing says otherwise. */
void qgui_PSPrepareAPage(QFile *stream) {
    if (!stream) return;
    qfio_Fprintf(stream,
                 "%%%%Page: 1 1\n"
                 "%%%%BeginPageSetup\n"
                 "0 setgray 1 setlinewidth [] 0 setdash 0 setlinecap 0 setlinejoin\n"
                 "/Helvetica 10 epsFont\n"
                 "%%%%EndPageSetup\n");
}

}  // extern "C"
