// Files: stdio streams whose first write error is kept (sticky) and
// reported when the file is closed, with the operating system's reason.
#include "orvix.h"
#include "c_locale.h"
#include "file_internal.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

// Wraps stdio streams so that a caller can write a whole file and check the outcome once, at the
// close. The first failed write leaves its errno in the record, later writes return -1 at once,
// and qfio_Close flushes, closes, reports and frees the record. A file that carries a replacement
// is also synced to the disk, and FinishReplacement then decides its result.
const char *ModePurpose(const char *mode)
{
    if (mode[0] != 'r') return "for writing";
    return std::strchr(mode, '+') ? "for reading and writing" : "for reading";
}

// A disk that is full or failing may accept the writes into its cache and
// refuse them only here; filesystems without the call (EINVAL) have nothing to flush.
void FlushToDisk(QFile *file)
{
    int fd = ReplacementDescriptor(file);
    errno = 0;
    // Plain streams yield -1 and are not synced; a file that has already failed is not worth
    // syncing.
    if (fd >= 0 && !file->writeError && fsync(fd) != 0 && errno != EINVAL && errno != EROFS) NoteWriteError(file);
}

} // namespace

void NoteWriteError(QFile *file)
{
    // Callers clear errno before the stdio call, so a zero here means that no reason was given,
    // and EIO keeps the error field nonzero.
    if (!file->writeError) file->writeError = errno ? errno : EIO;
}

extern "C" QFile *qfio_Open(const char *name, const char *mode, QErrReport **slot)
{
    if (!name || !mode) {
        qerr_Report(slot, "qfio_Open", 1, "Cannot open a file without a name or mode");
        return nullptr;
    }
    errno = 0;
    FILE *stream = std::fopen(name, mode);
    if (!stream) {
        int reason = errno ? errno : EINVAL;
        qerr_Report(slot, "qfio_Open", 2, "Cannot open '%s' %s: %s", name, ModePurpose(mode), std::strerror(reason));
        return nullptr;
    }
    QFile *file = static_cast<QFile *>(qmsc_HeapMalloc(sizeof(QFile)));
    char *copy = qstr_Duplicate(name);
    if (!file || !copy) {
        std::fclose(stream);
        qmsc_HeapFree(file);
        qmsc_HeapFree(copy);
        qerr_Report(slot, "qfio_Open", 3, "Cannot open '%s' %s: out of memory", name, ModePurpose(mode));
        return nullptr;
    }
    *file = QFile{stream, copy, 0, nullptr};
    return file;
}

extern "C" int qfio_Fprintf(QFile *file, const char *format, ...)
{
    if (!file || !format || file->writeError) return -1; /* after a failure the rest is lost anyway */
    va_list args;
    va_start(args, format);
    errno = 0;
    CLocaleScope cLocale;
    int written = std::vfprintf(file->stream, format, args);
    va_end(args);
    if (written < 0 || std::ferror(file->stream)) NoteWriteError(file);
    return file->writeError ? -1 : written;
}

extern "C" int qfio_Write(QFile *file, const void *data, size_t bytes)
{
    if (!file || (!data && bytes) || file->writeError) return -1;
    errno = 0;
    if (bytes && std::fwrite(data, 1, bytes, file->stream) != bytes) NoteWriteError(file);
    return file->writeError ? -1 : 0;
}

extern "C" int qfio_Close(QFile *file, QErrReport **slot)
{
    if (!file) return 0;
    errno = 0;
    // Buffered data may reach the system only now, so a failure here counts as a write error. It
    // must come before the sync, since fsync does not see what is still in the stdio buffer.
    if (std::fflush(file->stream) != 0) NoteWriteError(file);
    FlushToDisk(file);
    errno = 0;
    int closeFailed = std::fclose(file->stream) != 0;
    // Taken at once, before later calls can change errno; the value matters only if the close
    // failed.
    int closeError = errno ? errno : EIO;
    // FinishReplacement frees the replacement but still needs the name for its messages, so name
    // and record are freed after it.
    if (file->replacement) {
        int result = FinishReplacement(file, closeFailed, closeError, slot);
        qmsc_HeapFree(file->name);
        qmsc_HeapFree(file);
        return result;
    }
    int failed = file->writeError || closeFailed;
    if (file->writeError)
        qerr_Report(slot, "qfio_Close", 1, "Cannot write to '%s': %s", file->name, std::strerror(file->writeError));
    else if (closeFailed)
        qerr_Report(slot, "qfio_Close", 2, "Cannot close '%s': %s", file->name, std::strerror(closeError));
    qmsc_HeapFree(file->name);
    qmsc_HeapFree(file);
    return failed ? -1 : 0;
}

extern "C" const char *qfio_FileName(const QFile *file) { return file ? file->name : nullptr; }
