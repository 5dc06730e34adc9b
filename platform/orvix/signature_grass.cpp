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

struct NumberLine {
    int number;
    std::vector<double> values;
};

struct GrassClass {
    int nameLine;
    std::string name;
    std::vector<NumberLine> lines; /* the class's non-blank lines after its name */
};

size_t TriangleSize(size_t bands) { return bands * (bands + 1) / 2; }

/* Where the block of class c ends, for messages about a class cut short. */
std::string BlockEnd(const std::vector<GrassClass> &classes, size_t c, int endLine)
{
    int line = c + 1 < classes.size() ? classes[c + 1].nameLine : endLine;
    return "line " + std::to_string(line);
}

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
        if (k.lines[i].values.size() != count)
            return LineError(k.lines[i].number,
                             expected + " of class " + Quoted(k.name) + ", found " + std::to_string(k.lines[i].values.size()));
    }
    size_t extra = layout.size();
    if (k.lines[extra].values.size() == 3 && extra + 1 < k.lines.size()) extra++; /* past a colour line */
    return LineError(k.lines[extra].number, "unexpected values after the covariance of class " + Quoted(k.name) +
                                                " (only an 'r g b' colour line may follow)");
}

/* The values of a class in file order; each line's values are freed once
 * taken, so that the numbers parsed and the matrix they fill are not both
 * held whole. */
struct ClassValues {
    std::vector<NumberLine> &lines;
    size_t line = 0;
    size_t at = 0;

    double Next()
    {
        while (at == lines[line].values.size()) {
            std::vector<double>().swap(lines[line++].values);
            at = 0;
        }
        return lines[line].values[at++];
    }
};

bool FillClass(GrassClass &k, size_t bands, const std::string &end, ParsedSignature &s, std::string &error)
{
    size_t count = 0;
    for (const NumberLine &line : k.lines) count += line.values.size();
    size_t needed = 1 + bands + TriangleSize(bands);
    if (count != needed && count != needed + 3) {
        error = DiagnoseLayout(k, bands, end);
        return false;
    }
    ClassValues values{k.lines};
    double points = values.Next();
    if (points < 0 || points > INT32_MAX || points != static_cast<double>(static_cast<int64_t>(points))) {
        error = LineError(k.lines[0].number, "the point count of class " + Quoted(k.name) + " must be a whole number");
        return false;
    }
    s.name = k.name;
    s.pointCount = static_cast<int32_t>(points);
    s.means.resize(bands);
    for (double &mean : s.means) mean = values.Next();
    s.covariance = NewBandMatrix(static_cast<int>(bands));
    for (size_t row = 0; row < bands; row++)
        for (size_t j = 0; j <= row; j++) s.covariance->data[row * bands + j] = values.Next();
    MirrorLowerTriangle(s.covariance.get());
    s.inverse = InverseSource::Compute;
    if (count == needed + 3) {
        for (double &c : s.colour) c = values.Next();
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

/* Groups the lines after the header into classes; numbers are checked here. */
bool CollectClasses(const std::vector<TextLine> &lines, size_t first, std::vector<GrassClass> &classes,
                    std::string &error)
{
    for (size_t i = first; i < lines.size(); i++) {
        const TextLine &line = lines[i];
        if (!line.text.empty() && line.text.front() == '#') {
            classes.push_back(GrassClass{line.number, std::string(line.text.substr(1)), {}});
            continue;
        }
        auto tokens = SplitTokens(line.text);
        if (tokens.empty()) continue;
        if (classes.empty()) {
            error = LineError(line.number, "expected '#' and a class name, found " + Quoted(line.text));
            return false;
        }
        NumberLine numbers{line.number, std::vector<double>(tokens.size())};
        for (size_t t = 0; t < tokens.size(); t++)
            if (!ParseFinite(tokens[t], numbers.values[t], error)) {
                error = LineError(line.number, error);
                return false;
            }
        classes.back().lines.push_back(std::move(numbers));
    }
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
    std::vector<GrassClass> classes;
    if (!CollectClasses(lines, first, classes, error)) return false;
    int endLine = lines.back().number + 1;
    if (classes.empty()) {
        error = LineError(endLine, "the file ends before the first class");
        return false;
    }
    if (!namedBands) {
        /* Without band names the means line of the first class tells the count. */
        const GrassClass &k = classes.front();
        size_t bands = k.lines.size() > 1 ? k.lines[1].values.size() : 0;
        if (bands < 1 || bands > static_cast<size_t>(kMaxSignatureBands)) {
            error = LineError(k.lines.size() > 1 ? k.lines[1].number : k.nameLine,
                              "cannot tell the band count from the means of class " + Quoted(k.name));
            return false;
        }
        set.bandCount = static_cast<int32_t>(bands);
    }
    if (!FitsReadBudget(static_cast<int64_t>(classes.size()), set.bandCount, true, error)) return false;
    set.signatures.resize(classes.size());
    for (size_t c = 0; c < classes.size(); c++)
        if (!FillClass(classes[c], static_cast<size_t>(set.bandCount), BlockEnd(classes, c, endLine),
                       set.signatures[c], error))
            return false;
    return true;
}
