// GRASS GIS signature files (format version 1) in the layout i.gensig
// writes, so that GRASS's classifiers and every reader of that layout take
// them: numbers as "%g" (6 significant digits), each followed by a blank.
#include "c_locale.h"
#include "signature_parse.h"

#include <cstdio>

namespace {

/* GRASS reads band names as blank-separated words and a class name as the
 * rest of its line: blanks in a band name become '_', line ends in a class
 * name become blanks, and an empty band name is written as its number. */
std::string GrassBandName(const char *name, int band)
{
    std::string out = name ? name : "";
    for (char &c : out)
        if (IsBlank(c) || c == '\n' || c == '\r') c = '_';
    if (out.empty() || out[0] == '#') out = "band" + std::to_string(band + 1) + out;
    return out;
}

std::string GrassLineText(const char *text)
{
    std::string out = text ? text : "";
    for (char &c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

void AppendNumbers(std::string &out, const double *values, int count)
{
    char number[64];
    for (int i = 0; i < count; i++) {
        std::snprintf(number, sizeof number, "%g ", values[i]);
        out += number;
    }
    out += '\n';
}

void AppendClass(std::string &out, const QSignature *s)
{
    out += "#" + GrassLineText(s->name) + "\n" + std::to_string(s->pointCount) + "\n";
    std::vector<double> means(static_cast<size_t>(s->bandCount));
    for (int b = 0; b < s->bandCount; b++) means[static_cast<size_t>(b)] = s->stats[b].mean;
    AppendNumbers(out, means.data(), s->bandCount);
    for (int row = 0; row < s->bandCount; row++) AppendNumbers(out, s->covariance->data + row * s->bandCount, row + 1);
    if (s->hasColour) {
        const double rgb[3] = {s->colour.red, s->colour.green, s->colour.blue};
        AppendNumbers(out, rgb, 3);
    }
}

/* The layout has no place for a class without a covariance. */
std::string GrassProblem(const QSignatureSet *set)
{
    std::string problem = SignatureSetWriteProblem(set);
    for (int i = 0; problem.empty() && i < set->count; i++) {
        const QSignature *s = qsig_SignatureAt(set, i);
        if (!s->covariance)
            problem = "signature " + std::to_string(i + 1) + " (" + Quoted(s->name ? s->name : "") +
                      ") has no covariance, which a GRASS signature file must hold";
    }
    return problem;
}

std::string FormatGrassSignatures(const QSignatureSet *set)
{
    CLocaleScope locale;
    std::string out = "1\n#" + GrassLineText(set->title) + "\n";
    for (int b = 0; set->bandNames && b < set->bandCount; b++) out += GrassBandName(set->bandNames[b], b) + " ";
    if (set->bandNames) out += '\n';
    for (int i = 0; i < set->count; i++) AppendClass(out, qsig_SignatureAt(set, i));
    return out;
}

} // namespace

extern "C" int qsig_SignatureArrayWriteGrass(const QSignatureSet *set, const char *fileName, QErrReport **slot)
{
    static const SignatureWriter grass = {
        .origin = "qsig_SignatureArrayWriteGrass",
        .problem = GrassProblem,
        .format = FormatGrassSignatures,
    };
    return WriteSignatureText(grass, set, fileName, slot);
}
