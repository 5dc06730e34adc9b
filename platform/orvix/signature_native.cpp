// The native signature format (docs/signature-format.md): line-oriented text,
// one keyword per line, numbers in the shortest form that reads back to the
// same bits, names escaped so that any byte survives a round trip.
#include "signature_parse.h"
#include "signature_limits.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace {

// Reads and writes signature sets as keyword lines: a header, then one block per class. Reading
// runs through a NativeReader, whose one held line lets optional parts be told by their keyword
// before they are taken; the header comes first because its band count sizes the means and
// matrices of the classes after it. A read failure leaves a message in the shared error string and
// passes false up the calls. Writing checks the set, builds the whole text and only then opens the
// file, and WriteSignatureText does this for the GRASS writer too.
constexpr int kNativeVersion = 1;

/* ---- Names ------------------------------------------------------------------ */

/* Backslash, control bytes and blanks at either end (which editors drop)
 * are written as \\ and \xHH; every other byte as it is. */
std::string EscapeName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // Only the first and the last byte are edges: " a b" is written as "\x20a b", its inner
        // blank left alone. A name that is a single blank is escaped too.
        bool edge = (i == 0 || i + 1 == name.size()) && IsBlank(name[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7f || edge) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool UnescapeName(std::string_view text, std::string &name, std::string &error)
{
    name.clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            name += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\\') {
            name += '\\';
            i++;
        } else if (i + 3 < text.size() + 0 && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0 && (HexDigit(text[i + 2]) | HexDigit(text[i + 3])) != 0) {
            // For \x41 this gives 4 * 16 + 1 = 65, the letter A. Two zero digits are refused by
            // the condition above: names are also handled as C strings, which a zero byte would
            // cut short.
            name += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            error = "bad escape in " + Quoted(text) + " (a name writes a backslash as \\\\ and a byte as \\xHH)";
            return false;
        }
    }
    return true;
}

/* ---- Reading ---------------------------------------------------------------- */

/* One pass over the file's lines: one line may be looked at before it is taken. */
struct NativeReader {
    LineReader &source;
    TextLine line;       /* the last line read */
    bool held;           /* line is looked at but not taken */
    ParsedSet &set;
    std::string &error;
};

/* The next line that is neither blank nor a comment, without taking it. */
const TextLine *PeekLine(NativeReader &r)
{
    // Blank lines and comments are passed over here, so they may stand between the rows of a
    // matrix too. Once held is set, further peeks return the same line without reading.
    while (!r.held) {
        if (!NextLine(r.source, r.line)) return nullptr;
        std::string_view text = TrimBlanks(r.line.text);
        r.held = !text.empty() && text.front() != '#';
    }
    return &r.line;
}

/* The line stays valid until the next line is looked at. */
const TextLine *TakeLine(NativeReader &r)
{
    const TextLine *line = PeekLine(r);
    r.held = false;
    return line;
}

// Needs a line with at least one token, which PeekLine ensures by passing over blank lines. The
// result points into the line's text and goes stale with it.
std::string_view Keyword(const TextLine &line) { return SplitTokens(line.text)[0]; }

/* What follows the keyword and one blank, byte for byte. */
std::string_view Argument(const TextLine &line)
{
    std::string_view text = line.text;
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    // Only one blank is dropped after the keyword: "class  a" with two blanks names the class "
    // a", and a bare "class" gives an empty name.
    text.remove_prefix(Keyword(line).size());
    if (!text.empty()) text.remove_prefix(1);
    return text;
}

/* Asked for only once the file has been read to its end. */
int EndLine(const NativeReader &r) { return r.source.number + 1; }

bool Fail(NativeReader &r, int line, const std::string &what)
{
    r.error = LineError(line, what);
    return false;
}

/* Takes the line that must come next, starting with keyword. */
const TextLine *Expect(NativeReader &r, std::string_view keyword)
{
    const TextLine *line = TakeLine(r);
    if (!line) {
        Fail(r, EndLine(r), "the file ends where '" + std::string(keyword) + "' was expected");
        return nullptr;
    }
    if (Keyword(*line) != keyword) {
        Fail(r, line->number, "expected '" + std::string(keyword) + "', found " + Quoted(Keyword(*line)));
        return nullptr;
    }
    return line;
}

bool ParseValues(NativeReader &r, const TextLine &line, std::vector<std::string_view> tokens, size_t expected,
                 const std::string &what, double *out)
{
    // The count is checked before anything is stored, since out has room for the expected values
    // only. When a later token does not parse, the earlier values are already stored, so out is of
    // no use after false.
    if (tokens.size() != expected)
        return Fail(r, line.number,
                    "expected " + std::to_string(expected) + " " + what + ", found " + std::to_string(tokens.size()));
    std::string why;
    for (size_t i = 0; i < expected; i++)
        if (!ParseFinite(tokens[i], out[i], why)) return Fail(r, line.number, why);
    return true;
}

/* bands rows of a lower triangle (row k holds k values), parsed straight into
 * the matrix the record keeps and mirrored once whole. Only the rows read
 * touch its memory, so a file cut short costs little more than its size. */
bool ReadTriangle(NativeReader &r, const char *what, OwnedMatrix &matrix)
{
    size_t n = static_cast<size_t>(r.set.bandCount);
    matrix = NewBandMatrix(r.set.bandCount);
    for (size_t k = 1; k <= n; k++) {
        const TextLine *line = TakeLine(r);
        if (!line) return Fail(r, EndLine(r), std::string("the file ends inside the ") + what);
        std::string label = std::string(what) + " values in row " + std::to_string(k);
        // Row k starts at (k - 1) * n: with 3 bands, row 2 fills entries 3 and 4, while entry 5,
        // above the diagonal, waits for the mirroring.
        if (!ParseValues(r, *line, SplitTokens(line->text), k, label, matrix->data + (k - 1) * n)) return false;
    }
    MirrorLowerTriangle(matrix.get());
    return true;
}

bool ReadColour(NativeReader &r, ParsedSignature &signature)
{
    // The caller has peeked at this line and found 'colour', so it is held and TakeLine cannot
    // return null.
    const TextLine *line = TakeLine(r);
    auto tokens = SplitTokens(line->text);
    tokens.erase(tokens.begin());
    if (!ParseValues(r, *line, tokens, 3, "colour components", signature.colour)) return false;
    for (double c : signature.colour)
        if (c < 0.0 || c > 1.0) return Fail(r, line->number, "colour components lie between 0 and 1");
    signature.hasColour = true;
    return true;
}

// Both matrices are optional, but a covariance must come first. A covariance alone leaves Compute;
// 'inverse none' turns that into None, and 'inverse' followed by rows into Given. With neither
// keyword, signature.inverse keeps its initial value.
bool ReadMatrices(NativeReader &r, ParsedSignature &signature)
{
    const TextLine *line = PeekLine(r);
    if (line && Keyword(*line) == "covariance") {
        TakeLine(r);
        if (!ReadTriangle(r, "covariance", signature.covariance)) return false;
        signature.inverse = InverseSource::Compute; /* unless the file says otherwise */
        // The matrix rows have replaced the reader's line, so the next one must be peeked at anew;
        // this also makes line null when the file ends here.
        line = PeekLine(r);
    }
    if (line && Keyword(*line) == "inverse") {
        TakeLine(r);
        std::string_view argument = TrimBlanks(Argument(*line));
        if (argument == "none") {
            signature.inverse = InverseSource::None;
        } else if (!argument.empty()) {
            return Fail(r, line->number, "expected 'inverse' or 'inverse none', found " + Quoted(line->text));
        } else {
            signature.inverse = InverseSource::Given;
            if (!ReadTriangle(r, "inverse", signature.inverseCovariance)) return false;
        }
    }
    return true;
}

bool ReadClass(NativeReader &r, const TextLine &classLine)
{
    // Filled here and moved into the set only after 'end', so a class that fails halfway never
    // reaches the set.
    ParsedSignature signature;
    std::string why;
    // The name must be decoded before the next line is read: classLine is the reader's own line,
    // which Expect below overwrites.
    if (!UnescapeName(Argument(classLine), signature.name, why)) return Fail(r, classLine.number, why);
    const TextLine *line = Expect(r, "points");
    int64_t points = 0;
    if (!line) return false;
    if (SplitTokens(line->text).size() != 2 || !ParseWhole(SplitTokens(line->text)[1], 0, INT32_MAX, points, why))
        return Fail(r, line->number, why.empty() ? "expected 'points' and one whole number" : why);
    signature.pointCount = static_cast<int32_t>(points);
    if ((line = PeekLine(r)) && Keyword(*line) == "colour" && !ReadColour(r, signature)) return false;
    if (!(line = Expect(r, "means"))) return false;
    signature.means.resize(static_cast<size_t>(r.set.bandCount));
    auto tokens = SplitTokens(line->text);
    tokens.erase(tokens.begin());
    if (!ParseValues(r, *line, tokens, signature.means.size(), "means", signature.means.data())) return false;
    if (!ReadMatrices(r, signature) || !Expect(r, "end")) return false;
    r.set.signatures.push_back(std::move(signature));
    return true;
}

struct NativeHeader {
    // -1 means not seen yet; 0 would not do for classes, as a file may declare none.
    int64_t bands = -1;
    int64_t classes = -1;
    // The key is the decoded name, so A and \x41 count as the same band.
    std::map<std::string, int, std::less<>> bandLines; /* name -> line, to tell duplicates */
};

// Title, bands and classes are each matched only while still unset, so a second one falls through
// to the end, where repeated picks the message. A false return has already stored its error.
bool ReadHeaderLine(NativeReader &r, const TextLine &line, NativeHeader &header)
{
    std::string_view keyword = Keyword(line);
    auto tokens = SplitTokens(line.text);
    std::string why;
    if (keyword == "title" && !r.set.hasTitle) {
        r.set.hasTitle = true;
        return UnescapeName(Argument(line), r.set.title, why) || Fail(r, line.number, why);
    }
    if (keyword == "bands" && header.bands < 0) {
        if (tokens.size() != 2 || !ParseWhole(tokens[1], 1, kMaxSignatureBands, header.bands, why))
            return Fail(r, line.number, "the band count must be a whole number from 1 to " +
                                            std::to_string(kMaxSignatureBands) + (why.empty() ? "" : ": " + why));
        r.set.bandCount = static_cast<int32_t>(header.bands);
        return true;
    }
    if (keyword == "classes" && header.classes < 0) {
        if (tokens.size() != 2 || !ParseWhole(tokens[1], 0, INT32_MAX, header.classes, why))
            return Fail(r, line.number, "expected 'classes' and one whole number" + (why.empty() ? "" : ": " + why));
        return true;
    }
    if (keyword == "band") {
        // The count must be known first because each name is checked against it at once. Too few
        // names can be told only when the header ends, in ReadHeader.
        if (header.bands < 0) return Fail(r, line.number, "'band' comes before 'bands'");
        if (static_cast<int64_t>(r.set.bandNames.size()) == header.bands)
            return Fail(r, line.number, "more band names than the " + std::to_string(header.bands) + " bands");
        std::string name;
        if (!UnescapeName(Argument(line), name, why)) return Fail(r, line.number, why);
        auto [seen, fresh] = header.bandLines.emplace(name, line.number);
        if (!fresh)
            return Fail(r, line.number, "band name " + Quoted(name) + " appears twice (first on line " +
                                            std::to_string(seen->second) + ")");
        r.set.bandNames.push_back(std::move(name));
        return true;
    }
    bool repeated = keyword == "title" || keyword == "bands" || keyword == "classes";
    return Fail(r, line.number, (repeated ? "a second " : "unknown keyword ") + Quoted(keyword));
}

bool ReadHeader(NativeReader &r, NativeHeader &header)
{
    const TextLine *line = TakeLine(r);
    auto tokens = SplitTokens(line->text);
    int64_t version = 0;
    std::string why;
    if (tokens.size() != 2 || !ParseWhole(tokens[1], 0, INT32_MAX, version, why))
        return Fail(r, line->number, "expected 'sigarbor-signatures' and the format version");
    // Only an equal version passes, so raising kNativeVersion alone would make the reader refuse
    // files of version 1; the message below spells the number out and would need changing too.
    if (version != kNativeVersion)
        return Fail(r, line->number, "format version " + std::to_string(version) +
                                         " is not supported (this reader knows version 1)");
    r.set.attribute = static_cast<int32_t>(version);
    // The first 'class' line is only peeked at, so it stays held for the loop in
    // ReadNativeSignatures. Header lines may come in any order, except that 'band' needs 'bands'
    // before it.
    while ((line = PeekLine(r)) && Keyword(*line) != "class") {
        TakeLine(r);
        if (!ReadHeaderLine(r, *line, header)) return false;
    }
    int at = line ? line->number : EndLine(r);
    if (header.bands < 0) return Fail(r, at, "no 'bands' line before the first class");
    if (header.classes < 0) return Fail(r, at, "no 'classes' line before the first class");
    // Checked while only numbers have been read, before the first matrix is made: a few bytes of
    // header can declare many classes of 10000 bands, at 800 MB per covariance. The header does
    // not tell which classes have a covariance, so all are counted as having one.
    if (std::string why; !FitsReadBudget(header.classes, header.bands, true, why)) return Fail(r, at, why);
    if (!r.set.bandNames.empty() && static_cast<int64_t>(r.set.bandNames.size()) != header.bands)
        return Fail(r, at, "expected " + std::to_string(header.bands) + " band names, found " +
                               std::to_string(r.set.bandNames.size()));
    return true;
}

} // namespace

bool ReadNativeSignatures(LineReader &source, ParsedSet &set, std::string &error)
{
    NativeReader r{source, TextLine{0, {}}, false, set, error};
    NativeHeader header;
    if (!ReadHeader(r, header)) return false;
    while (const TextLine *line = TakeLine(r)) {
        if (Keyword(*line) != "class") return Fail(r, line->number, "expected 'class', found " + Quoted(Keyword(*line)));
        // Checked before the block is read: with 2 classes declared, the third 'class' line ends
        // the read, so the set cannot outgrow the count the budget was checked for.
        if (static_cast<int64_t>(set.signatures.size()) == header.classes)
            return Fail(r, line->number, "more classes than the " + std::to_string(header.classes) + " declared");
        if (!ReadClass(r, *line)) return false;
    }
    if (static_cast<int64_t>(set.signatures.size()) != header.classes)
        return Fail(r, EndLine(r), "the file ends after " + std::to_string(set.signatures.size()) + " of " +
                                       std::to_string(header.classes) + " classes");
    return true;
}

/* ---- Writing ---------------------------------------------------------------- */

namespace {

void AppendValues(std::string &out, const double *values, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (i) out += ' ';
        out += FormatShortest(values[i]);
    }
}

void AppendTriangle(std::string &out, const QBaseData *matrix)
{
    for (int k = 0; k < matrix->rows; k++) {
        AppendValues(out, matrix->data + static_cast<size_t>(k) * matrix->columns, static_cast<size_t>(k) + 1);
        out += '\n';
    }
}

// The keywords must keep the order ReadClass asks for: points, colour, means, covariance, inverse,
// end. The record is used without tests of its stats or matrix sizes, so SignatureProblem must
// have passed it before.
void AppendSignature(std::string &out, const QSignature *s)
{
    out += "\nclass " + EscapeName(s->name ? s->name : "") + "\n";
    out += "points " + std::to_string(s->pointCount) + "\n";
    if (s->hasColour) {
        double rgb[3] = {s->colour.red, s->colour.green, s->colour.blue};
        out += "colour ";
        AppendValues(out, rgb, 3);
        out += '\n';
    }
    out += "means ";
    for (int b = 0; b < s->bandCount; b++) out += (b ? " " : "") + FormatShortest(s->stats[b].mean);
    out += '\n';
    if (s->covariance) {
        out += "covariance\n";
        AppendTriangle(out, s->covariance);
    }
    // A pending inverse is computed by this call and kept in the record, although s is const. The
    // result is null when, for example, the covariance is not positive definite, which leads to
    // the 'inverse none' branch.
    if (const QBaseData *inverse = qsig_SignatureInverse(s)) {
        out += "inverse\n";
        AppendTriangle(out, inverse);
    } else if (s->covariance) {
        out += "inverse none\n"; /* or a reader would compute one */
    }
    out += "end\n";
}

bool IsBandMatrix(const QBaseData *m, int bands)
{
    return !m || (m->data && m->rows == bands && m->columns == bands);
}

/* Only the lower triangle is written, so only a mirror matrix reads back whole. */
bool IsSymmetric(const QBaseData *m)
{
    // Compared by bits, because the format promises the same bits back: 0.0 and -0.0 are equal as
    // numbers, yet mirroring would change the sign of one. Reading entry (j, i) needs a square
    // matrix, so IsBandMatrix has to be asked first; an absent matrix passes.
    for (int i = 0; m && i < m->rows; i++)
        for (int j = 0; j < i; j++)
            if (std::memcmp(&QGDA_AT(m, i, j), &QGDA_AT(m, j, i), sizeof(double)) != 0) return false;
    return true;
}

bool AllFinite(const QBaseData *m)
{
    for (size_t i = 0; m && i < static_cast<size_t>(m->rows) * m->columns; i++)
        if (!std::isfinite(m->data[i])) return false;
    return true;
}

/* Why signature s cannot be written so that it reads back, or empty. A pending
 * inverse is not computed for this: the one function that computes inverses
 * makes them whole, finite and mirrored. */
std::string SignatureProblem(const QSignature *s, int bands)
{
    // Must stay the first test: the loops below read one stats entry per band and walk the
    // matrices, which is valid only once the pointers and sizes are known to fit.
    if (!s || !s->stats || s->bandCount != bands || !IsBandMatrix(s->covariance, bands) ||
        !IsBandMatrix(s->inverseCovariance, bands))
        return "it does not have the set's " + std::to_string(bands) + " bands";
    for (int b = 0; b < bands; b++)
        if (!std::isfinite(s->stats[b].mean)) return "the mean of band " + std::to_string(b + 1) + " is not finite";
    if (!AllFinite(s->covariance) || !AllFinite(s->inverseCovariance)) return "a matrix value is not finite";
    if (!IsSymmetric(s->covariance) || !IsSymmetric(s->inverseCovariance)) return "a matrix is not symmetric";
    if (s->pointCount < 0) return "its point count is negative";
    const double rgb[3] = {s->colour.red, s->colour.green, s->colour.blue};
    // The test is written as a negated range so that a NaN component fails it; c < 0 || c > 1
    // would let NaN through.
    for (int c = 0; s->hasColour && c < 3; c++)
        if (!(rgb[c] >= 0.0 && rgb[c] <= 1.0)) return "its colour components do not lie between 0 and 1";
    return "";
}

} // namespace

std::string SignatureSetWriteProblem(const QSignatureSet *set)
{
    if (!set) return "there is no signature set";
    if (set->bandCount < 1 || set->bandCount > kMaxSignatureBands)
        return "the set has " + std::to_string(set->bandCount) + " bands (1 to " +
               std::to_string(kMaxSignatureBands) + " can be written)";
    std::set<std::string_view> names;
    // A null name counts as empty because it is written that way, so two null names are
    // duplicates. They are refused here since ReadHeaderLine would refuse the file.
    for (int b = 0; set->bandNames && b < set->bandCount; b++)
        if (!names.insert(set->bandNames[b] ? set->bandNames[b] : "").second)
            return "band name " + Quoted(set->bandNames[b] ? set->bandNames[b] : "") + " appears twice";
    for (int i = 0; i < set->count; i++) {
        const QSignature *s = qsig_SignatureAt(set, i);
        std::string problem = SignatureProblem(s, set->bandCount);
        if (!problem.empty())
            return "signature " + std::to_string(i + 1) + (s && s->name ? " (" + Quoted(s->name) + ")" : "") + ": " +
                   problem;
    }
    return "";
}

// Expects a set in which SignatureSetWriteProblem found nothing. The 'bands' line must stay ahead
// of the 'band' lines, which the reader refuses without a count.
std::string FormatNativeSignatures(const QSignatureSet *set)
{
    std::string out = "sigarbor-signatures " + std::to_string(kNativeVersion) + "\n";
    // A null title writes no line, while an empty one writes the bare keyword, which reads back
    // with hasTitle set and an empty title; the two stay apart.
    if (set->title) out += "title " + EscapeName(set->title) + "\n";
    out += "bands " + std::to_string(set->bandCount) + "\n";
    for (int b = 0; set->bandNames && b < set->bandCount; b++)
        out += "band " + EscapeName(set->bandNames[b] ? set->bandNames[b] : "") + "\n";
    out += "classes " + std::to_string(set->count) + "\n";
    for (int i = 0; i < set->count; i++) AppendSignature(out, qsig_SignatureAt(set, i));
    return out;
}

int WriteSignatureText(const SignatureWriter &writer, const QSignatureSet *set, const char *fileName, QErrReport **slot)
{
    try {
        // Must run before format, which uses the set without a null test; a null set becomes a
        // message here.
        std::string problem = writer.problem(set);
        if (!problem.empty()) {
            qerr_Report(slot, writer.origin, 1, "Cannot write signatures to '%s': %s", fileName ? fileName : "",
                        problem.c_str());
            return -1;
        }
        // The text is complete before the file is opened, so an exception while formatting leaves
        // the file untouched.
        std::string text = writer.format(set);
        QFile *file = qfio_OpenReplacing(fileName, slot);
        if (!file) return -1;
        qfio_Write(file, text.data(), text.size());
        return qfio_Close(file, slot) == 0 ? 0 : -1;
    } catch (const std::exception &e) {
        // The callers are C entry points, which an exception must not leave: running out of memory
        // while the text is built ends here as a report with code 2, where a refused set gives
        // code 1.
        qerr_Report(slot, writer.origin, 2, "Cannot write signatures to '%s': %s", fileName ? fileName : "", e.what());
        return -1;
    }
}

extern "C" int qsig_SignatureArrayWrite(const QSignatureSet *set, const char *fileName, QErrReport **slot)
{
    static const SignatureWriter native = {
        .origin = "qsig_SignatureArrayWrite",
        .problem = SignatureSetWriteProblem,
        .format = FormatNativeSignatures,
    };
    return WriteSignatureText(native, set, fileName, slot);
}
