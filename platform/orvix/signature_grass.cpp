// GRASS GIS signature files as i.gensig writes them (format version 1):
//   1
//   #title
//   band names, blank-separated        (absent in files of GRASS 7: a '#' line follows)
//   #class name                         one block per class:
//   point count
//   means                               one line of bands values
//   lower-triangle covariance           row k holds k values
//   r g b                               optional colour, 0..1
// GRASS reads the numbers of a class as a token stream, and so do we; only
// when their count is wrong is the line layout used, to say which line is.
#include "signature_parse.h"
#include "signature_limits.h"

#include <map>

namespace {

struct LineCount {
    int number;
    size_t values;
};

/* A class being read: its values go straight where the record keeps them
 * (the covariance into its matrix), counted so that a wrong count can be
 * told at the end of the class. */
struct GrassClass {
    int nameLine;
    std::string name;
    std::vector<LineCount> lines; /* the class's non-blank lines after its name */
    size_t count = 0;             /* of its values */
    double points = 0.0;
    size_t row = 0, column = 0;   /* of the next covariance value */
};

size_t TriangleSize(size_t bands) { return bands * (bands + 1) / 2; }

/* The count of values a class holds is wrong: name the first line whose
 * count differs from the layout i.gensig writes. */
std::string DiagnoseLayout(const GrassClass &k, size_t bands, const std::string &end)
{
    std::vector<std::pair<size_t, std::string>> layout = {{1, "point count"}, {bands, "means"}};
    for (size_t row = 1; row <= bands; row++)
        layout.push_back({row, "covariance values in row " + std::to_string(row)});
    for (size_t i = 0; i < layout.size(); i++) {
        auto [count, what] = layout[i];
        std::string expected = "expected " + std::to_string(count) + " " + what;
        if (i >= k.lines.size())
            return end + ": class " + Quoted(k.name) + " ends early: " + expected;
        if (k.lines[i].values != count)
            return LineError(k.lines[i].number,
                             expected + " of class " + Quoted(k.name) + ", found " + std::to_string(k.lines[i].values));
    }
    size_t extra = layout.size();
    if (k.lines[extra].values == 3 && extra + 1 < k.lines.size()) extra++; /* past a colour line */
    return LineError(k.lines[extra].number, "unexpected values after the covariance of class " + Quoted(k.name) +
                                                " (only an 'r g b' colour line may follow)");
}

/* The next value of class k, in the order point count, means, covariance
 * rows, colour; what lies beyond is only counted. */
void TakeValue(GrassClass &k, size_t bands, double value, ParsedSignature &s)
{
    size_t i = k.count++;
    size_t covarianceEnd = 1 + bands + TriangleSize(bands);
    if (i == 0) {
        k.points = value;
    } else if (i <= bands) {
        s.means[i - 1] = value;
    } else if (i < covarianceEnd) {
        if (!s.covariance) s.covariance = NewBandMatrix(static_cast<int>(bands));
        s.covariance->data[k.row * bands + k.column] = value;
        if (++k.column > k.row) k.row++, k.column = 0;
    } else if (i < covarianceEnd + 3) {
        s.colour[i - covarianceEnd] = value;
    }
}

/* Checks a class once its values are all read; end is where its block ends. */
bool FinishClass(const GrassClass &k, size_t bands, const std::string &end, ParsedSignature &s, std::string &error)
{
    size_t needed = 1 + bands + TriangleSize(bands);
    if (k.count != needed && k.count != needed + 3) {
        error = DiagnoseLayout(k, bands, end);
        return false;
    }
    if (k.points < 0 || k.points > INT32_MAX || k.points != static_cast<double>(static_cast<int64_t>(k.points))) {
        error = LineError(k.lines[0].number, "the point count of class " + Quoted(k.name) + " must be a whole number");
        return false;
    }
    s.name = k.name;
    s.pointCount = static_cast<int32_t>(k.points);
    MirrorLowerTriangle(s.covariance.get());
    s.inverse = InverseSource::Compute;
    if (k.count == needed + 3) {
        for (double c : s.colour)
            if (c < 0.0 || c > 1.0) {
                error = LineError(k.lines.back().number, "colour components of class " + Quoted(k.name) +
                                                             " must lie between 0 and 1");
                return false;
            }
        s.hasColour = true;
    }
    return true;
}

bool ReadBandNames(const TextLine &line, ParsedSet &set, std::string &error)
{
    auto tokens = SplitTokens(line.text);
    if (tokens.empty()) {
        error = LineError(line.number, "expected the band names, found an empty line");
        return false;
    }
    if (tokens.size() > static_cast<size_t>(kMaxSignatureBands)) {
        error = LineError(line.number, std::to_string(tokens.size()) + " bands, more than the " +
                                           std::to_string(kMaxSignatureBands) + " a signature may have");
        return false;
    }
    std::map<std::string_view, size_t> seen;
    for (std::string_view token : tokens) {
        if (!seen.emplace(token, set.bandNames.size()).second) {
            error = LineError(line.number, "band name " + Quoted(token) + " appears twice");
            return false;
        }
        set.bandNames.emplace_back(token);
    }
    set.bandCount = static_cast<int32_t>(tokens.size());
    return true;
}

/* The first pass over the file: its header lines, kept, and what the lines
 * after them declare, found before any value is kept: the class count and,
 * for a file without band names, the band count (the count of the means of
 * the first class), with the line that tells it. */
struct GrassScan {
    std::vector<std::string> head; /* version, title and band names */
    bool namedBands = false;
    size_t classes = 0;
    size_t bands = 0;
    int bandsLine = 0;
    int lineCount = 0;
};

GrassScan ScanFile(LineReader &source)
{
    GrassScan scan;
    size_t numberLines = 0;
    TextLine line;
    while (NextLine(source, line)) {
        std::string_view text = line.text;
        bool hash = !text.empty() && text.front() == '#';
        if (line.number <= 2 || (line.number == 3 && !hash)) {
            scan.head.emplace_back(text);
            if (line.number == 3) scan.namedBands = true, scan.bands = SplitTokens(text).size();
        } else if (hash) {
            if (++scan.classes == 1) scan.bandsLine = line.number;
        } else if (scan.classes == 1 && !scan.namedBands && !SplitTokens(text).empty() && ++numberLines == 2) {
            scan.bands = SplitTokens(text).size();
            scan.bandsLine = line.number;
        }
    }
    scan.lineCount = source.number;
    return scan;
}

/* Reads the classes in one pass. A value that is no number ends the read at
 * once; what is wrong with a class is told only after every value has been
 * checked, as the first class in file order that is wrong. */
bool ReadClasses(LineReader &source, int endLine, size_t bands, ParsedSet &set, std::vector<GrassClass> &classes,
                 std::string &classError, std::string &error)
{
    auto finish = [&](int end) {
        if (classes.empty() || bands == 0 || !classError.empty()) return;
        std::string why;
        if (!FinishClass(classes.back(), bands, "line " + std::to_string(end), set.signatures.back(), why))
            classError = why;
    };
    TextLine line;
    while (NextLine(source, line)) {
        if (!line.text.empty() && line.text.front() == '#') {
            finish(line.number);
            classes.push_back(GrassClass{line.number, std::string(line.text.substr(1)), {}});
            set.signatures.emplace_back().means.resize(bands);
            continue;
        }
        auto tokens = SplitTokens(line.text);
        if (tokens.empty()) continue;
        if (classes.empty()) {
            error = LineError(line.number, "expected '#' and a class name, found " + Quoted(line.text));
            return false;
        }
        classes.back().lines.push_back(LineCount{line.number, tokens.size()});
        for (std::string_view token : tokens) {
            double value = 0.0;
            if (!ParseFinite(token, value, error)) {
                error = LineError(line.number, error);
                return false;
            }
            if (bands > 0) TakeValue(classes.back(), bands, value, set.signatures.back());
        }
    }
    finish(endLine);
    return true;
}

bool ReadVersionAndTitle(const std::vector<TextLine> &lines, ParsedSet &set, std::string &error)
{
    int64_t version = 0;
    std::string why;
    auto tokens = SplitTokens(lines[0].text);
    if (tokens.size() != 1 || !ParseWhole(tokens[0], 0, INT32_MAX, version, why)) {
        error = LineError(1, "expected the format version, found " + Quoted(lines[0].text));
        return false;
    }
    if (version != 1) {
        error = LineError(1, "GRASS signature format version " + std::to_string(version) +
                                 " is not supported (only version 1)");
        return false;
    }
    set.attribute = 1;
    if (lines.size() < 2 || lines[1].text.empty() || lines[1].text.front() != '#') {
        error = LineError(2, "expected '#' and the title");
        return false;
    }
    set.title = std::string(lines[1].text.substr(1));
    set.hasTitle = !set.title.empty();
    return true;
}

} // namespace

/* Two passes, the text never held whole: the first checks every line and
 * finds the counts, so that the budget is checked before the first matrix
 * is made; the second reads the values into the records. */
bool ReadGrassSignatures(LineReader &source, ParsedSet &set, std::string &error)
{
    GrassScan scan = ScanFile(source);
    std::vector<TextLine> head;
    for (const std::string &text : scan.head) head.push_back(TextLine{static_cast<int>(head.size()) + 1, text});
    if (head.empty()) head.push_back(TextLine{1, ""});
    if (!ReadVersionAndTitle(head, set, error)) return false;
    if (scan.namedBands && !ReadBandNames(head[2], set, error)) return false;
    bool bandsKnown = scan.bands >= 1 && scan.bands <= static_cast<size_t>(kMaxSignatureBands);
    if (bandsKnown && scan.classes > 0 &&
        !FitsReadBudget(static_cast<int64_t>(scan.classes), static_cast<int64_t>(scan.bands), true, error))
        return false;
    set.signatures.reserve(scan.classes);
    RewindLines(source);
    TextLine skipped;
    for (size_t i = 0; i < scan.head.size(); i++) NextLine(source, skipped);
    std::vector<GrassClass> classes;
    std::string classError;
    int endLine = scan.lineCount + 1;
    if (!ReadClasses(source, endLine, bandsKnown ? scan.bands : 0, set, classes, classError, error)) return false;
    if (classes.empty()) {
        error = LineError(endLine, "the file ends before the first class");
        return false;
    }
    if (!bandsKnown) {
        error = LineError(scan.bandsLine, "cannot tell the band count from the means of class " +
                                              Quoted(classes.front().name));
        return false;
    }
    set.bandCount = static_cast<int32_t>(scan.bands);
    error = classError;
    return classError.empty();
}
