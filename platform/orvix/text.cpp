// Text helpers and formatted text: heap copies, name parts, printf and
// scanf into and out of memory.
#include "orvix.h"
#include "c_locale.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Returns a heap copy that the caller owns, or null when the text is null or the allocation fails;
// neither case is reported.
extern "C" char *qstr_Duplicate(const char *text)
{
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    char *copy = static_cast<char *>(qmsc_HeapMalloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

/* Only '/' separates: on this platform a backslash is an ordinary byte of a name. */
extern "C" void qstr_GetNamePartSimple(const char *path, char *buffer, int capacity)
{
    if (!buffer || capacity <= 0) return;
    buffer[0] = '\0';
    if (!path) return;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    size_t length = std::strlen(name);
    // One byte is kept for the terminator: "/a/plot.ps" with capacity 5 leaves room for 4 and
    // gives "plot". A path ending in '/' gives an empty name.
    size_t room = static_cast<size_t>(capacity) - 1;
    if (length > room) length = room;
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
}

// Formats twice: the first pass only measures, the second writes into a heap block of exactly that
// length plus the terminator.
extern "C" char *qstr_Sprintf(void * /*unused*/, const char *format, QErrReport **slot, ...)
{
    if (!format) {
        qerr_Report(slot, "qstr_Sprintf", 1, "Cannot format text without a format");
        return nullptr;
    }
    CLocaleScope cLocale;
    va_list args;
    va_start(args, slot);
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char *text = nullptr;
    if (length < 0) {
        qerr_Report(slot, "qstr_Sprintf", 1, "Cannot format the text '%s'", format);
    } else if (!(text = static_cast<char *>(qmsc_HeapMalloc(static_cast<size_t>(length) + 1)))) {
        qerr_Report(slot, "qstr_Sprintf", 2, "Out of memory formatting %d bytes of text", length);
    } else {
        std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
    }
    va_end(again);
    return text;
}

// Null sorts before any text, even an empty one, and two nulls are equal.
extern "C" int qtxt_Text_strcmp(const char *a, const char *b)
{
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    return std::strcmp(a, b);
}

// Returns the full untruncated length: 12345 under "%d" with capacity 4 stores "123" and returns
// 5. Capacity 0 only measures, and the buffer may then be null.
extern "C" int qfio_Sprintf(char *buffer, size_t capacity, const char *format, ...)
{
    if (!format || (!buffer && capacity)) return -1;
    CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(capacity ? buffer : nullptr, capacity, format, args);
    va_end(args);
    return length;
}

// A count below the number of conversions means that scanning stopped early, leaving the remaining
// targets unset.
extern "C" int qfio_Sscanf(const char *text, const char *format, ...)
{
    if (!text || !format) return -1;
    CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    int assigned = std::vsscanf(text, format, args);
    va_end(args);
    return assigned;
}
