// Writing GRASS GIS signature files (format version 1), so that a set read
// from GRASS and changed here (merged classes) goes back to i.maxlik. The
// layout is the one signature_grass.cpp reads; numbers are written in full
// (shortest round trip) rather than GRASS's 6 digits, so a read gives back
// the same set.
#include "signature_parse.h"

#include <cstring>

namespace {

bool HasLineBreak(const char *text) { return text && std::strpbrk(text, "\r\n"); }

/* Band names go on their own line only when each one is a single token. */
bool BandNamesFit(const QSignatureSet *set)
{
    if (!set->bandNames) return false;
    for (int b = 0; b < set->bandCount; b++) {
        const char *name = set->bandNames[b];
        if (!name || !*name || std::strpbrk(name, " \t\v\f\r\n")) return false;
    }
    return true;
}

/* What the native writer refuses, and what this format cannot hold. */
std::string GrassProblem(const QSignatureSet *set)
{
    std::string problem = SignatureSetWriteProblem(set);
    if (!problem.empty()) return problem;
    if (HasLineBreak(set->title)) return "the title holds a line break";
    for (int i = 0; i < set->count; i++) {
        const QSignature *s = qsig_SignatureAt(set, i);
        std::string which = "signature " + std::to_string(i + 1) + " (" + Quoted(s->name ? s->name : "") + ")";
        if (!s->covariance) return which + " has no covariance, which GRASS signature files require";
        if (HasLineBreak(s->name)) return which + ": its name holds a line break";
    }
    return "";
}

void AppendRow(std::string &out, const double *values, int count)
{
    for (int i = 0; i < count; i++) out += (i ? " " : "") + FormatShortest(values[i]);
    out += '\n';
}

std::string FormatGrassSignatures(const QSignatureSet *set)
{
    std::string out = "1\n#" + std::string(set->title ? set->title : "") + "\n";
    if (BandNamesFit(set)) {
        for (int b = 0; b < set->bandCount; b++) out += (b ? " " : "") + std::string(set->bandNames[b]);
        out += '\n';
    }
    for (int i = 0; i < set->count; i++) {
        const QSignature *s = qsig_SignatureAt(set, i);
        out += "#" + std::string(s->name ? s->name : "") + "\n" + std::to_string(s->pointCount) + "\n";
        for (int b = 0; b < s->bandCount; b++) out += (b ? " " : "") + FormatShortest(s->stats[b].mean);
        out += '\n';
        for (int r = 0; r < s->bandCount; r++) AppendRow(out, s->covariance->data + (size_t)r * s->bandCount, r + 1);
        if (s->hasColour) {
            const double rgb[3] = {s->colour.red, s->colour.green, s->colour.blue};
            AppendRow(out, rgb, 3);
        }
    }
    return out;
}

} // namespace

extern "C" int qsig_SignatureArrayWriteGrass(const QSignatureSet *set, const char *fileName, QErrReport **slot)
{
    try {
        std::string problem = GrassProblem(set);
        if (!problem.empty()) {
            qerr_Report(slot, "qsig_SignatureArrayWriteGrass", 1, "Cannot write signatures to '%s': %s",
                        fileName ? fileName : "", problem.c_str());
            return -1;
        }
        std::string text = FormatGrassSignatures(set);
        QFile *file = qfio_Open(fileName, "wb", slot);
        if (!file) return -1;
        qfio_Write(file, text.data(), text.size());
        return qfio_Close(file, slot) == 0 ? 0 : -1;
    } catch (const std::exception &e) {
        qerr_Report(slot, "qsig_SignatureArrayWriteGrass", 2, "Cannot write signatures to '%s': %s",
                    fileName ? fileName : "", e.what());
        return -1;
    }
}
