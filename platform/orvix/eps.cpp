// EPS framing: the DSC header, the setup that opens the picture and the
// trailer that closes it. The file conforms to EPSF 3.0, so that other
// documents can embed it: one page, a bounding box, no device-dependent
// operators, and everything the picture changes is undone by the trailer.
// No creation date is written, so equal pictures give equal files.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>

#include "orvix.h"

namespace {
// Locale-independent, so a decimal comma cannot reach the file.
std::string Fixed(double value)
{
    if (!std::isfinite(value)) value = 0.0;
    char buffer[48];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    std::string text(buffer, result.ptr);
    return text == "-0.000" ? "0.000" : text;
}

// DSC text lines end at a line break, must not be empty and stay within
// 255 characters; a text that carries a break is cut there, a long one is
// cut short.
std::string CommentText(const char *text)
{
    constexpr size_t kRoom = 200;  // what the longest keyword leaves of a line
    std::string line = text ? text : "";
    size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    if (line.size() > kRoom) line.resize(kRoom);
    return line.empty() ? std::string("(untitled)") : line;
}

void WriteLines(QFile *stream, std::initializer_list<const char *> lines)
{
    for (const char *line : lines) qfio_Fprintf(stream, "%s\n", line);
}

// A date only when asked for; SOURCE_DATE_EPOCH pins it for reproducible builds.
void WriteCreationDate(QFile *stream)
{
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    std::time_t when = std::time(nullptr);
    if (epoch && *epoch) when = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
    std::tm utc{};
    char text[32];
    if (!gmtime_r(&when, &utc) || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc)) return;
    qfio_Fprintf(stream, "%%%%CreationDate: %s\n", text);
}

void WriteBoundingBoxes(QFile *stream, const QBbox &box)
{
    double left = std::fmin(box.x1, box.x2), right = std::fmax(box.x1, box.x2);
    double bottom = std::fmin(box.y1, box.y2), top = std::fmax(box.y1, box.y2);
    // The integer box must enclose the exact one.
    qfio_Fprintf(stream, "%%%%BoundingBox: %ld %ld %ld %ld\n", std::lround(std::floor(left)),
                 std::lround(std::floor(bottom)), std::lround(std::ceil(right)), std::lround(std::ceil(top)));
    qfio_Fprintf(stream, "%%%%HiResBoundingBox: %s %s %s %s\n", Fixed(left).c_str(), Fixed(bottom).c_str(),
                 Fixed(right).c_str(), Fixed(top).c_str());
}
}  // namespace

// Ends inside the prolog, so that the caller may add definitions of its own
// before qeps_Setup closes it.
extern "C" void qeps_HeaderNoBind(QFile *stream, const char *creator, const char *title, const QBbox *box,
                                  int flags)
{
    if (!stream) return;
    qfio_Fprintf(stream, "%%!PS-Adobe-3.0 EPSF-3.0\n");
    WriteBoundingBoxes(stream, box ? *box : QBbox{0.0, 0.0, 0.0, 0.0});
    qfio_Fprintf(stream, "%%%%Creator: %s\n", CommentText(creator).c_str());
    qfio_Fprintf(stream, "%%%%Title: %s\n", CommentText(title).c_str());
    if (flags & QEPS_CREATION_DATE) WriteCreationDate(stream);
    WriteLines(stream, {"%%LanguageLevel: 2", "%%DocumentNeededResources: font Helvetica Times-Roman", "%%Pages: 1",
                        "%%EndComments", "%%BeginProlog"});
}

// The drawing code selects fonts with epsFont; it is defined here unless the
// prolog already did, and the picture runs inside a save so that embedding
// documents get their state back.
extern "C" void qeps_Setup(QFile *stream)
{
    if (!stream) return;
    WriteLines(stream, {"/epsFont where { pop } { /epsFont /selectfont load def } ifelse", "%%EndProlog",
                        "%%BeginSetup", "%%IncludeResource: font Helvetica", "%%IncludeResource: font Times-Roman",
                        "%%EndSetup", "%%Page: 1 1", "%%BeginPageSetup", "/orvixEpsState save def",
                        "%%EndPageSetup"});
}

// An embedding document redefines showpage; on its own the file prints.
extern "C" void qeps_Trailer(QFile *stream)
{
    if (!stream) return;
    WriteLines(stream, {"orvixEpsState restore", "showpage", "%%Trailer", "%%EOF"});
}
