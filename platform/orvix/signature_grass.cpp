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

/* What the lines after the header declare, found before any value is kept:
 * the class count and, for a file without band names, the band count (the
 * count of the means of the first class), with the line that tells it. */
struct GrassLayout {
    size_t classes = 0;
    size_t bands = 0;
    int bandsLine = 0;
};

GrassLayout ScanLayout(const std::vector<TextLine> &lines, size_t first, size_t namedBands /* 0 without names */)
{
    GrassLayout layout{0, namedBands, 0};
    size_t numberLines = 0;
    for (size_t i = first; i < lines.size(); i++) {
        std::string_view text = lines[i].text;
        if (!text.empty() && text.front() == '#') {
            if (++layout.classes == 1) layout.bandsLine = lines[i].number;
        } else if (layout.classes == 1 && !namedBands && !SplitTokens(text).empty() && ++numberLines == 2) {
            layout.bands = SplitTokens(text).size();
            layout.bandsLine = lines[i].number;
        }
    }
    return layout;
}

/* Reads the classes in one pass. A value that is no number ends the read at
 * once; what is wrong with a class is told only after every value has been
 * checked, as the first class in file order that is wrong. */
bool ReadClasses(const std::vector<TextLine> &lines, size_t first, size_t bands, ParsedSet &set,
                 std::vector<GrassClass> &classes, std::string &classError, std::string &error)
{
    auto finish = [&](int end) {
        if (classes.empty() || bands == 0 || !classError.empty()) return;
        std::string why;
        if (!FinishClass(classes.back(), bands, "line " + std::to_string(end), set.signatures.back(), why))
            classError = why;
    };
    for (size_t i = first; i < lines.size(); i++) {
        const TextLine &line = lines[i];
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
    finish(lines.back().number + 1);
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

bool ReadGrassSignatures(const std::vector<TextLine> &lines, ParsedSet &set, std::string &error)
{
    if (!ReadVersionAndTitle(lines, set, error)) return false;
    size_t first = 2;
    bool namedBands = lines.size() > 2 && (lines[2].text.empty() || lines[2].text.front() != '#');
    if (namedBands && !ReadBandNames(lines[2], set, error)) return false;
    if (namedBands) first = 3;
    GrassLayout layout = ScanLayout(lines, first, static_cast<size_t>(set.bandCount));
    bool bandsKnown = layout.bands >= 1 && layout.bands <= static_cast<size_t>(kMaxSignatureBands);
    /* Checked before the first matrix is made, from what the file declares. */
    if (bandsKnown && layout.classes > 0 &&
        !FitsReadBudget(static_cast<int64_t>(layout.classes), static_cast<int64_t>(layout.bands), true, error))
        return false;
    set.signatures.reserve(layout.classes);
    std::vector<GrassClass> classes;
    std::string classError;
    if (!ReadClasses(lines, first, bandsKnown ? layout.bands : 0, set, classes, classError, error)) return false;
    if (classes.empty()) {
        error = LineError(lines.back().number + 1, "the file ends before the first class");
        return false;
    }
    if (!bandsKnown) {
        error = LineError(layout.bandsLine, "cannot tell the band count from the means of class " +
                                                Quoted(classes.front().name));
        return false;
    }
    set.bandCount = static_cast<int32_t>(layout.bands);
    error = classError;
    return classError.empty();
}
