// Text helpers of the signature readers and writer.
#include "signature_parse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

// Turns files into lines, tokens and numbers for the signature parsers, and formats values and
// messages as text. Content can be read whole with ReadWholeFile and cut by SplitLines, or taken
// line by line with OpenLines and NextLine; both routes share the same opening checks and line
// rules. Lines and tokens are views into the content or the reader's buffer, so that storage must
// outlive them. Failures return false or an empty handle with a message, except in NextLine, where
// false means the end and failures are thrown.
InputFile OpenRegularFile(const char *fileName, std::string &error)
{
    InputFile none(nullptr, std::fclose);
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
    // below can refuse it.
    int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        if (fd >= 0) close(fd);
        return none;
    }
    // On success the stream owns the descriptor and fclose closes it; when no stream is made, the
    // descriptor must be closed here.
    FILE *stream = S_ISREG(info.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (!stream) {
        // The message is taken before close, which may overwrite errno.
        error = S_ISREG(info.st_mode) ? std::strerror(errno) : "not a regular file";
        close(fd);
        return none;
    }
    return InputFile(stream, std::fclose);
}

namespace {

/* A regular file of at most maxBytes, open for reading. */
InputFile OpenBoundedFile(const char *fileName, int64_t maxBytes, std::string &error)
{
    InputFile stream = OpenRegularFile(fileName, error);
    struct stat info;
    if (!stream) return stream;
    // The size is asked of the open descriptor, not the name, so it belongs to the file that will
    // be read even if the name is replaced meanwhile.
    if (fstat(fileno(stream.get()), &info) != 0) {
        error = std::strerror(errno);
        return InputFile(nullptr, std::fclose);
    }
    // A file of exactly maxBytes is still accepted.
    if (info.st_size > maxBytes) {
        error = "the file has " + std::to_string(info.st_size) + " bytes, more than the " +
                std::to_string(maxBytes) + " a signature file may have";
        return InputFile(nullptr, std::fclose);
    }
    return stream;
}

/* A line without its end: LF or CRLF, and nothing else of a binary file. */
bool TextOfLine(std::string_view &text, int number, std::string &error)
{
    // Just one carriage return is dropped, so a line ending in two keeps the first and is refused
    // below.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.find('\0') != std::string_view::npos) {
        error = LineError(number, "the line holds a NUL byte; this is not a text file");
        return false;
    }
    if (text.find('\r') != std::string_view::npos) {
        error = LineError(number, "carriage return inside the line (line ends must be LF or CRLF)");
        return false;
    }
    return true;
}

// ReadHead drops the same three bytes before a format is chosen, so a marked file is recognised
// and parsed alike.
std::string_view WithoutByteOrderMark(std::string_view text)
{
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text; /* a UTF-8 byte-order mark is no text */
}

} // namespace

bool ReadWholeFile(const char *fileName, int64_t maxBytes, std::string &content, std::string &error)
{
    InputFile stream = OpenBoundedFile(fileName, maxBytes, error);
    struct stat info;
    if (!stream) return false;
    if (fstat(fileno(stream.get()), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    content.resize(static_cast<size_t>(info.st_size));
    size_t got = content.empty() ? 0 : std::fread(content.data(), 1, content.size(), stream.get());
    // A file that shrank after its size was taken gives a short read, which is a failure and not a
    // shorter text.
    if (got != content.size() || std::ferror(stream.get())) {
        error = std::string("reading failed: ") + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

bool SplitLines(std::string_view content, std::vector<TextLine> &lines, std::string &error)
{
    int number = 1;
    content = WithoutByteOrderMark(content);
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view text = content.substr(start, end - start);
        if (!TextOfLine(text, number, error)) return false;
        lines.push_back(TextLine{number, text});
        number++;
        start = end + 1;
    }
    return true;
}

// getline allocates the buffer with malloc, so it is released with free, which accepts null when
// no line was read.
LineReader::~LineReader() { std::free(buffer); }

bool OpenLines(const char *fileName, int64_t maxBytes, LineReader &reader, std::string &error)
{
    reader.file = OpenBoundedFile(fileName, maxBytes, error);
    return reader.file != nullptr;
}

void RewindLines(LineReader &reader)
{
    std::rewind(reader.file.get());
    // NextLine strips a byte-order mark only while the number is 0, so a second pass needs this
    // reset as much as the rewind.
    reader.number = 0;
}

bool NextLine(LineReader &reader, TextLine &line)
{
    // Cleared so that a failed read which sets no errno is reported as EIO and not as some older
    // error.
    errno = 0;
    ssize_t length = getline(&reader.buffer, &reader.capacity, reader.file.get());
    if (length < 0) {
        if (std::ferror(reader.file.get()))
            throw std::runtime_error(std::string("reading failed: ") + std::strerror(errno ? errno : EIO));
        return false;
    }
    // The view is built from getline's length, not up to the first NUL, so that TextOfLine can
    // find NUL bytes inside the line.
    std::string_view text(reader.buffer, static_cast<size_t>(length));
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (reader.number == 0) text = WithoutByteOrderMark(text);
    std::string error;
    if (!TextOfLine(text, ++reader.number, error)) throw std::runtime_error(error);
    line = TextLine{reader.number, text};
    return true;
}

// Line ends are not blanks, which is why StartsWithWord tests for them separately.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> SplitTokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) i++;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) i++;
        // Trailing blanks bring the scan to the end with nothing after them; this test keeps that
        // from adding an empty token, so "4  7 " gives just "4" and "7".
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

bool ParseFinite(std::string_view token, double &value, std::string &error)
{
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1); /* from_chars takes no '+' */
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing must use up the whole token: "1.5x" stops at the x and is refused, not read as 1.5.
    if (digits.empty() || end != digits.data() + digits.size() || status == std::errc::invalid_argument) {
        error = "expected a number, found " + Quoted(token);
        return false;
    }
    // Input such as "1e999" has the form of a number but fits no double, so it gets its own
    // message.
    if (status == std::errc::result_out_of_range) {
        error = "the number " + Quoted(token) + " is out of the range of a double";
        return false;
    }
    // from_chars accepts "inf" and "nan" as valid input, so they have to be turned away here.
    if (!std::isfinite(value)) {
        error = "the value " + Quoted(token) + " is not a finite number";
        return false;
    }
    return true;
}

// Both bounds are inclusive. "12.5" is refused because parsing stops at the point. A number that
// fits int64_t but lies outside the bounds has already been stored in value, so callers must not
// use it after false.
bool ParseWhole(std::string_view token, int64_t low, int64_t high, int64_t &value, std::string &error)
{
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || end != digits.data() + digits.size() || status == std::errc::invalid_argument) {
        error = "expected a whole number, found " + Quoted(token);
        return false;
    }
    if (status == std::errc::result_out_of_range || value < low || value > high) {
        error = "the number " + Quoted(token) + " is outside " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    return true;
}

std::string FormatShortest(double value)
{
    // The longest shortest form takes 24 characters (sign, 17 digits, point and an exponent such
    // as e-308), so 32 are enough. to_chars writes no terminating NUL, hence the string is built
    // up to result.ptr.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Quoted(std::string_view text)
{
    // The limit counts input bytes, not output: a control byte grows to four characters, a tab
    // becoming \x09. A text of exactly 60 bytes is shown whole, without dots.
    constexpr size_t kShown = 60;
    std::string shown = "'";
    for (size_t i = 0; i < text.size() && i < kShown; i++) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes;
        // as unsigned they go through unchanged, which keeps UTF-8 names readable.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (text.size() > kShown) shown += "...";
    return shown + "'";
}

std::string LineError(int line, const std::string &what) { return "line " + std::to_string(line) + ": " + what; }
