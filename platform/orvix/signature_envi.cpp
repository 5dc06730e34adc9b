// ENVI spectral libraries: a text header ("ENVI", then "key = value" lines,
// braces around lists that may span lines) beside a binary file of
// `lines` spectra of `samples` values each. One signature per spectrum,
// means only: a library holds no covariance and no point counts.
#include "signature_parse.h"
#include "signature_limits.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// Reads an ENVI spectral library into a parsed set, going from header text to key map to layout to
// decoded values. ReadEnviLibrary drives the steps, and their order matters: the layout is
// validated, then the data file's size and the memory budget are checked, and only then are
// signatures allocated from the header's counts. ReadNames creates the signatures that ReadSpectra
// later fills, so it has to run first. Failures return false with a message in error, and the set
// may be partly filled by then. The remaining functions recognise a header and pair header and
// data files by name.
constexpr int64_t kMaxHeaderBytes = int64_t{64} << 20;

/* ---- Element types ---------------------------------------------------------- */

// One load and at most one byte swap: a library of 10000 spectra is two
// million values, and a loop over their bytes was a third of its reading.
uint64_t LoadUnsigned(const unsigned char *p, int bytes, bool bigEndian)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the low bytes of v come first");
    // Starting from zero keeps the bytes above a 1, 2 or 4 byte value clear.
    uint64_t v = 0;
    std::memcpy(&v, p, static_cast<size_t>(bytes));
    // The swap leaves the value in the top bytes and the shift brings it down: bytes 12 34 (hex)
    // load as 0x3412, swap to 0x1234 followed by six zero bytes, and shift by 48 to 0x1234. bytes
    // must be 1 to 8, as 0 would shift by the full 64 bits.
    return bigEndian ? __builtin_bswap64(v) >> (64 - 8 * bytes) : v;
}

double DecodeU8(const unsigned char *p, bool) { return p[0]; }
// The cast to the signed type of the same width restores the sign: 0xFFFF becomes -1, where a
// direct conversion to double would give 65535.
double DecodeI16(const unsigned char *p, bool big) { return static_cast<int16_t>(LoadUnsigned(p, 2, big)); }
double DecodeI32(const unsigned char *p, bool big) { return static_cast<int32_t>(LoadUnsigned(p, 4, big)); }
double DecodeU16(const unsigned char *p, bool big) { return static_cast<double>(LoadUnsigned(p, 2, big)); }
double DecodeU32(const unsigned char *p, bool big) { return static_cast<double>(LoadUnsigned(p, 4, big)); }
// A double holds whole numbers exactly up to 2^53, so larger 64-bit values are rounded here and in
// DecodeU64.
double DecodeI64(const unsigned char *p, bool big) { return static_cast<double>(static_cast<int64_t>(LoadUnsigned(p, 8, big))); }
double DecodeU64(const unsigned char *p, bool big) { return static_cast<double>(LoadUnsigned(p, 8, big)); }
double DecodeF32(const unsigned char *p, bool big)
{
    // Any byte swap is done on the integer, and memcpy then reinterprets the finished bits as a
    // float without breaking aliasing rules.
    uint32_t bits = static_cast<uint32_t>(LoadUnsigned(p, 4, big));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
double DecodeF64(const unsigned char *p, bool big)
{
    uint64_t bits = LoadUnsigned(p, 8, big);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

struct EnviType {
    int code;                                        /* "data type" of the header */
    int bytes;                                       /* per value */
    double (*decode)(const unsigned char *, bool);   /* value at p, big-endian when true */
};

constexpr EnviType kEnviTypes[] = {
    {1, 1, DecodeU8},   /* unsigned byte */
    {2, 2, DecodeI16},  /* signed 16-bit */
    {3, 4, DecodeI32},  /* signed 32-bit */
    {4, 4, DecodeF32},  /* float */
    {5, 8, DecodeF64},  /* double */
    {12, 2, DecodeU16}, /* unsigned 16-bit */
    {13, 4, DecodeU32}, /* unsigned 32-bit */
    {14, 8, DecodeI64}, /* signed 64-bit */
    {15, 8, DecodeU64}, /* unsigned 64-bit */
};

// Gives null for a code that isn't in the table, such as 6; ReadLayout turns that into an error.
// The result points into the static table and is never freed.
const EnviType *FindType(int64_t code)
{
    for (const EnviType &type : kEnviTypes)
        if (type.code == code) return &type;
    return nullptr;
}

/* ---- Header ----------------------------------------------------------------- */

struct HeaderValue {
    // Line the key stands on, also for a braced list that ends further down; later errors about
    // the value point here.
    int line;
    std::string text; /* without braces */
};
using Header = std::map<std::string, HeaderValue>;

// Brings a key to the one spelling the lookups use: lower case, no blanks at the ends and single
// spaces inside, so "  Data   Type " becomes "data type". ReadLayout also uses it to compare the
// file type without regard to case.
std::string LowerKey(std::string_view key)
{
    std::string out;
    for (char c : key) {
        if (IsBlank(c) && (out.empty() || out.back() == ' ')) continue;
        out += IsBlank(c) ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

/* A value in braces runs to the first '}', over as many lines as it takes. */
bool ReadBraced(const std::vector<TextLine> &lines, size_t &i, std::string_view first, std::string &value,
                std::string &error)
{
    // Remembered before i moves on, so that an unclosed list is reported where it begins and not
    // at the end of the header.
    int opened = lines[i].number;
    std::string text(first.substr(1));
    while (text.find('}') == std::string::npos) {
        // i belongs to ParseHeader's loop. Advancing it here makes that loop continue after the
        // closing line, so list lines aren't read as keys.
        if (++i == lines.size()) {
            error = LineError(opened, "the '{' opened here is never closed");
            return false;
        }
        // A space stands in for the line break, which keeps words on neighbouring lines apart.
        text += ' ';
        text += lines[i].text;
    }
    size_t close = text.find('}');
    if (!TrimBlanks(std::string_view(text).substr(close + 1)).empty()) {
        error = LineError(lines[i].number, "unexpected text after '}'");
        return false;
    }
    value = std::string(TrimBlanks(std::string_view(text).substr(0, close)));
    return true;
}

// Builds the key map that the later steps look things up in. The first line must be exactly "ENVI"
// once blanks are trimmed; after it, empty lines and lines starting with ';' are skipped, and any
// other line without '=' fails the read.
bool ParseHeader(const std::vector<TextLine> &lines, Header &header, std::string &error)
{
    if (lines.empty() || TrimBlanks(lines[0].text) != "ENVI") {
        error = LineError(1, "expected 'ENVI'");
        return false;
    }
    for (size_t i = 1; i < lines.size(); i++) {
        std::string_view text = TrimBlanks(lines[i].text);
        if (text.empty() || text.front() == ';') continue;
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            error = LineError(lines[i].number, "expected 'key = value', found " + Quoted(text));
            return false;
        }
        // Taken before ReadBraced, which may move i to a later line.
        int line = lines[i].number;
        std::string key = LowerKey(text.substr(0, equals));
        std::string_view raw = TrimBlanks(text.substr(equals + 1));
        std::string value(raw);
        if (!raw.empty() && raw.front() == '{' && !ReadBraced(lines, i, raw, value, error)) return false;
        // A repeated key replaces the earlier entry, line number included.
        header[key] = HeaderValue{line, value};
    }
    return true;
}

// Splits at each comma and trims the items. Empty items count, so "a,,b" gives three and "a,"
// gives two, while a text of nothing but blanks gives none. The callers compare the number of
// items with the header's counts.
std::vector<std::string> SplitList(std::string_view text)
{
    std::vector<std::string> items;
    if (TrimBlanks(text).empty()) return items;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        items.emplace_back(TrimBlanks(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

struct EnviLayout {
    int64_t samples = 0;      /* values per spectrum: the bands */
    int64_t spectra = 0;      /* "lines" */
    int64_t offset = 0;       /* bytes before the first value */
    const EnviType *type = nullptr;
    bool bigEndian = false;
};

// Looks up a whole number between low and high. A missing optional key succeeds and leaves value
// alone, so the caller must set its default beforehand; a missing required key fails without a
// line number, as there is no line to name.
bool HeaderWhole(const Header &header, const char *key, bool required, int64_t low, int64_t high,
                 int64_t &value, std::string &error)
{
    auto found = header.find(key);
    if (found == header.end()) {
        if (required) error = std::string("no '") + key + "' entry";
        return !required;
    }
    if (!ParseWhole(TrimBlanks(found->second.text), low, high, value, error)) {
        error = LineError(found->second.line, std::string("'") + key + "': " + error);
        return false;
    }
    return true;
}

bool ReadLayout(const Header &header, EnviLayout &layout, std::string &error)
{
    int64_t bands = 1, code = 0, order = 0;
    // The || chain runs in order and stops at the first failure. Byte order has to come after the
    // data type, because it is required only when code is not 1: single bytes have no order. The
    // limit on the offset leaves room for adding the data size to it later without overflow.
    if (!HeaderWhole(header, "samples", true, 1, kMaxSignatureBands, layout.samples, error) ||
        !HeaderWhole(header, "lines", true, 1, INT32_MAX, layout.spectra, error) ||
        !HeaderWhole(header, "bands", false, 1, 1, bands, error) ||
        !HeaderWhole(header, "header offset", false, 0, INT64_MAX / 2, layout.offset, error) ||
        !HeaderWhole(header, "data type", true, 0, 1000, code, error) ||
        !HeaderWhole(header, "byte order", code != 1, 0, 1, order, error))
        return false;
    auto fileType = header.find("file type");
    // A missing file type is accepted; a present one only has to contain "spectral library", in
    // any case.
    if (fileType != header.end() && LowerKey(fileType->second.text).find("spectral library") == std::string::npos) {
        error = LineError(fileType->second.line, "the file type is " + Quoted(fileType->second.text) +
                                                     ", not an ENVI Spectral Library");
        return false;
    }
    if (!(layout.type = FindType(code))) {
        error = LineError(header.at("data type").line,
                          "data type " + std::to_string(code) + " is not supported (1 to 5 and 12 to 15 are)");
        return false;
    }
    layout.bigEndian = order == 1;
    return true;
}

bool ReadNames(const Header &header, const EnviLayout &layout, ParsedSet &set, std::string &error)
{
    auto names = header.find("spectra names");
    std::vector<std::string> spectra;
    if (names != header.end()) spectra = SplitList(names->second.text);
    // At least one spectrum is guaranteed by ReadLayout, so an empty 'spectra names' list fails
    // here too. Past this check, an empty vector means the header has no such entry.
    if (names != header.end() && static_cast<int64_t>(spectra.size()) != layout.spectra) {
        error = LineError(names->second.line, "'spectra names' lists " + std::to_string(spectra.size()) +
                                                  " names for " + std::to_string(layout.spectra) + " spectra");
        return false;
    }
    set.signatures.resize(static_cast<size_t>(layout.spectra));
    // Unnamed spectra are numbered from one: "spectrum 1", "spectrum 2" and so on.
    for (size_t i = 0; i < set.signatures.size(); i++)
        set.signatures[i].name = spectra.empty() ? "spectrum " + std::to_string(i + 1) : spectra[i];
    /* Wavelengths name the bands when there is one per band and no two agree. */
    auto wavelength = header.find("wavelength");
    if (wavelength != header.end()) {
        std::vector<std::string> bands = SplitList(wavelength->second.text);
        // The set drops repeats, so equal sizes prove that the texts are distinct. Wavelengths
        // that fail either test leave the bands unnamed and don't fail the read.
        std::set<std::string> unique(bands.begin(), bands.end());
        if (static_cast<int64_t>(bands.size()) == layout.samples && unique.size() == bands.size()) set.bandNames = bands;
    }
    auto description = header.find("description");
    if (description != header.end() && !description->second.text.empty()) {
        set.hasTitle = true;
        set.title = description->second.text;
    }
    return true;
}

/* ---- Data ------------------------------------------------------------------- */

/* The data must hold what the header promises; checked before anything is
 * sized by the header's counts. */
bool CheckDataSize(const char *dataName, const EnviLayout &layout, std::string &error)
{
    struct stat info;
    if (stat(dataName, &info) != 0 || !S_ISREG(info.st_mode)) {
        bool absent = stat(dataName, &info) != 0;
        error = std::string("cannot open the library data '") + dataName + "': " +
                (absent ? std::strerror(errno) : "not a regular file");
        return false;
    }
    int64_t needed = layout.samples * layout.spectra * layout.type->bytes; /* at most 10^4 * 2^31 * 8 */
    // Subtracting the offset only after it is known to fit keeps the comparison from going
    // negative. With 200 samples, 3 spectra, 4-byte values and an offset of 100, needed is 2400
    // and the file must hold at least 2500 bytes; extra bytes at the end are accepted.
    if (info.st_size < layout.offset || info.st_size - layout.offset < needed) {
        error = std::string("the library data '") + dataName + "' holds " + std::to_string(info.st_size) +
                " bytes, but its header asks for " + std::to_string(layout.offset) + " header bytes and " +
                std::to_string(layout.spectra) + " spectra of " + std::to_string(layout.samples) + " values of " +
                std::to_string(layout.type->bytes) + " bytes (" + std::to_string(layout.offset + needed) + " in all)";
        return false;
    }
    // ReadSpectra loads all values in one block, and this caps the size of that block.
    if (needed > kMaxSignatureFileBytes) {
        error = "the library holds " + std::to_string(needed) + " bytes of spectra, more than can be read";
        return false;
    }
    return true;
}

bool ReadSpectra(const char *dataName, const EnviLayout &layout, ParsedSet &set, std::string &error)
{
    InputFile stream = OpenRegularFile(dataName, error);
    std::vector<unsigned char> bytes(static_cast<size_t>(layout.samples * layout.spectra * layout.type->bytes));
    // Reaching the end of the file early need not set errno; with zero here, such a short read is
    // reported as EIO and not with a leftover code.
    errno = 0;
    if (!stream || fseeko(stream.get(), static_cast<off_t>(layout.offset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size()) {
        error = std::string("reading the library data '") + dataName + "' failed: " + std::strerror(errno ? errno : EIO);
        return false;
    }
    const unsigned char *p = bytes.data();
    for (ParsedSignature &s : set.signatures) {
        s.means.resize(static_cast<size_t>(layout.samples));
        for (double &mean : s.means) {
            // Values lie spectrum after spectrum without gaps, so p simply walks on: with 200
            // samples of 4 bytes, the second spectrum starts at byte 800 of the block.
            // CheckDataSize and the full-length read above guarantee that p stays inside it.
            mean = layout.type->decode(p, layout.bigEndian);
            p += layout.type->bytes;
            // Only the float and double types can trip this, as integers always decode to finite
            // numbers.
            if (!std::isfinite(mean)) {
                error = "spectrum " + Quoted(s.name) + " holds a value that is not a finite number";
                return false;
            }
        }
    }
    return true;
}

bool IsRegularFile(const std::string &name)
{
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Ignores case in text only, so end must be given in lower case: "LIB.HDR" ends with ".hdr", but
// nothing ends with ".HDR".
bool EndsWith(std::string_view text, std::string_view end)
{
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<ptrdiff_t>(end.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string WithoutExtension(const std::string &name)
{
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    // A dot before the last slash belongs to a directory, so "a.b/lib" is returned whole.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

} // namespace

/* The header beside a library data file: foo.hdr or foo.sli.hdr. */
std::vector<std::string> EnviHeaderCandidates(const std::string &dataName)
{
    // Builds names only and doesn't check that either exists. For a data name without an extension
    // the two are the same.
    return {WithoutExtension(dataName) + ".hdr", dataName + ".hdr"};
}

// Looks at the leading bytes alone, so it also accepts text that merely starts with "ENVI";
// ParseHeader is stricter about the first line. A file that can't be opened gives false and its
// message is dropped.
bool IsEnviHeaderFile(const std::string &name)
{
    std::string ignored;
    InputFile stream = OpenRegularFile(name.c_str(), ignored);
    // Seven bytes are room for a 3-byte UTF-8 byte order mark and the four letters.
    char head[7] = {0};
    size_t got = stream ? std::fread(head, 1, 7, stream.get()) : 0;
    const char *start = got >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0 ? head + 3 : head;
    return got >= static_cast<size_t>(start - head) + 4 && std::memcmp(start, "ENVI", 4) == 0;
}

/* Reads the library whose header is headerName and whose data is dataName;
 * with an empty dataName the data file is looked for beside the header. */
namespace {

/* Beside foo.hdr: foo.sli, foo.SLI or foo; beside foo.sli.hdr: foo.sli. */
std::string FindData(const std::string &headerName)
{
    std::string stem = EndsWith(headerName, ".hdr") ? headerName.substr(0, headerName.size() - 4) : headerName;
    // The first regular file wins. The comparison with headerName matters when the header has no
    // ".hdr" ending: the stem is then the header itself, which would otherwise be taken as its own
    // data.
    for (const std::string &candidate : {stem + ".sli", stem + ".SLI", stem})
        if (candidate != headerName && IsRegularFile(candidate)) return candidate;
    return "";
}

} // namespace

// A caller may use set only when this returns true. dataName is taken by value because a name
// found beside the header may replace it.
bool ReadEnviLibrary(const std::string &headerName, std::string dataName, ParsedSet &set, std::string &error)
{
    std::string content;
    std::vector<TextLine> lines;
    Header header;
    EnviLayout layout;
    std::string where = "ENVI header '" + headerName + "': ";
    if (!ReadWholeFile(headerName.c_str(), kMaxHeaderBytes, content, error) || !SplitLines(content, lines, error) ||
        !ParseHeader(lines, header, error) || !ReadLayout(header, layout, error)) {
        error = where + error;
        return false;
    }
    if (dataName.empty() && (dataName = FindData(headerName)).empty()) {
        error = where + "no library data beside it (looked for the header's name with '.sli' and without '.hdr')";
        return false;
    }
    if (!CheckDataSize(dataName.c_str(), layout, error)) return false;
    // Must come before ReadNames, which allocates one signature per declared spectrum. False says
    // that no covariance matrices are to be counted.
    if (!FitsReadBudget(layout.spectra, layout.samples, false, error)) {
        error = where + error;
        return false;
    }
    if (!ReadNames(header, layout, set, error)) {
        error = where + error;
        return false;
    }
    set.attribute = 1;
    set.bandCount = static_cast<int32_t>(layout.samples);
    return ReadSpectra(dataName.c_str(), layout, set, error);
}
