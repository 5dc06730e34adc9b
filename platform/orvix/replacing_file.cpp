// Replace-on-close files: the one way orvix and its users replace a user's
// file. The new content goes to a hidden temporary beside the file and takes
// its place only once every write, the flush to the disk and the close have
// succeeded, so a full disk, an interrupted program or a failing writer
// leaves the old file whole.
//
// The rules, the same for every writer (the window's exports, the command
// line, the signature writers):
// - name must be absent or a regular file that may be written; a folder, a
//   named pipe, a device or a socket is refused before anything is opened
//   (nothing would ever reach a pipe's reader through a rename, and writing
//   into one would block until someone reads).
// - A symbolic link is followed to the file it ends at, which is replaced;
//   the link stays a link.
// - The replaced file keeps its mode, and its owner and group where the
//   operating system lets us give them.
// - A file with several hard links, or one whose folder takes no new file,
//   cannot be renamed over without splitting it from its other names: once
//   the temporary is complete, space for it is reserved in the file and the
//   content is copied over it in place. Every name then shows the new
//   content; only a crash in the middle of that copy could mix old and new.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_internal.h"

struct QReplacement {
    char *temporary; /* the hidden file being written; owned; null once it became the file */
    char *replaced;  /* the file it becomes: name, or the end of its symbolic links; owned */
    int inPlace;     /* copied over replaced instead of renamed (hard links, a closed folder) */
    int registered;  /* index in the signal handler's list, or -1 */
};

namespace {

// ---- the list a signal handler empties ---------------------------------------

// Plain arrays: a handler may only call async-signal-safe functions. Files
// beyond the list's size are still replaced safely, just not removed on a signal.
constexpr int kRegisteredMax = 32;
char registeredNames[kRegisteredMax][PATH_MAX];
volatile sig_atomic_t registeredUsed[kRegisteredMax];

int Register(const char *temporary)
{
    size_t length = std::strlen(temporary);
    for (int i = 0; i < kRegisteredMax; ++i)
        if (!registeredUsed[i] && length < sizeof registeredNames[i]) {
            std::memcpy(registeredNames[i], temporary, length + 1);
            registeredUsed[i] = 1;
            return i;
        }
    return -1;
}

void Unregister(QReplacement *replacement)
{
    if (replacement->registered >= 0) registeredUsed[replacement->registered] = 0;
    replacement->registered = -1;
}

// ---- names ------------------------------------------------------------------------

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".BASE.XXXXXX" in folder, BASE shortened (at a character boundary) so that
// the name fits in a folder entry even for the longest names a user can give.
std::string TemporaryPattern(const std::string &folder, const std::string &base)
{
    constexpr size_t kEntryMax = 255, kDecoration = 8; /* the dot before, ".XXXXXX" after */
    size_t keep = base.size();
    if (keep > kEntryMax - kDecoration) {
        keep = kEntryMax - kDecoration;
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    }
    return folder + "/." + base.substr(0, keep) + ".XXXXXX";
}

// Follows symbolic links from name to the file they end at, which need not
// exist yet. False with errno on a loop or a failure other than "no such file".
bool FollowLinks(const char *name, std::string *end, struct stat *info, bool *exists)
{
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        if (lstat(path.c_str(), info) != 0) {
            if (errno != ENOENT) return false;
            *end = path;
            *exists = false;
            return true;
        }
        if (!S_ISLNK(info->st_mode)) {
            *end = path;
            *exists = true;
            return true;
        }
        std::vector<char> link(PATH_MAX);
        ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length < 0) return false;
        std::string target(link.data(), static_cast<size_t>(length));
        path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

const char *KindOf(mode_t mode)
{
    if (S_ISDIR(mode)) return "it is a folder, not a regular file";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

QFile *Refuse(QErrReport **slot, const char *name, const char *reason)
{
    qerr_Report(slot, "qfio_OpenReplacing", 2, "Cannot open '%s' for writing: %s", name, reason);
    return nullptr;
}

mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary takes the replaced file's owner where permitted (root: always;
// others: a group they belong to), then its mode (a change of owner clears
// the set-user-ID bits, so the mode comes last).
void KeepOwnerAndMode(int fd, const struct stat *existing)
{
    if (!existing) {
        fchmod(fd, NewFileMode());
        return;
    }
    if (existing->st_uid != geteuid() || existing->st_gid != getegid())
        if (fchown(fd, existing->st_uid, existing->st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    fchmod(fd, existing->st_mode & 07777);
}

bool FolderRefuses(int error) { return error == EACCES || error == EPERM || error == EROFS; }

const char *ScratchFolder()
{
    const char *folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

// ---- putting the temporary in place ----------------------------------------------

int CopyBytes(int from, int to)
{
    char buffer[65536];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return put < 0 ? errno : EIO;
            done += put;
        }
    }
}

// Space for the whole new content is taken before the old is touched, so a
// disk that fills up refuses here and the file stays as it was.
int Reserve(int fd, off_t bytes)
{
    if (bytes == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0) return 0;
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
}

int CopyInPlace(const char *source, const char *target)
{
    int from = open(source, O_RDONLY | O_CLOEXEC);
    if (from < 0) return errno;
    int to = open(target, O_WRONLY | O_CLOEXEC);
    if (to < 0) {
        int error = errno;
        close(from);
        return error;
    }
    struct stat info {};
    int error = fstat(from, &info) == 0 ? Reserve(to, info.st_size) : errno;
    if (!error) error = CopyBytes(from, to);
    if (!error && ftruncate(to, info.st_size) != 0) error = errno;
    if (!error && fsync(to) != 0 && errno != EINVAL) error = errno;
    if (close(to) != 0 && !error) error = errno;
    close(from);
    return error;
}

int PutInPlace(QReplacement *replacement)
{
    if (replacement->inPlace) return CopyInPlace(replacement->temporary, replacement->replaced);
    if (rename(replacement->temporary, replacement->replaced) != 0) return errno;
    Unregister(replacement);
    qmsc_HeapFree(replacement->temporary);
    replacement->temporary = nullptr;
    return 0;
}

QFile *NewReplacingFile(const char *name, FILE *stream, const std::string &temporary, const std::string &replaced,
                        int inPlace)
{
    auto *file = static_cast<QFile *>(qmsc_HeapMalloc(sizeof(QFile)));
    auto *replacement = static_cast<QReplacement *>(qmsc_HeapMalloc(sizeof(QReplacement)));
    char *nameCopy = qstr_Duplicate(name);
    char *temporaryCopy = qstr_Duplicate(temporary.c_str());
    char *replacedCopy = qstr_Duplicate(replaced.c_str());
    if (!file || !replacement || !nameCopy || !temporaryCopy || !replacedCopy) {
        for (void *block : {static_cast<void *>(file), static_cast<void *>(replacement), static_cast<void *>(nameCopy),
                            static_cast<void *>(temporaryCopy), static_cast<void *>(replacedCopy)})
            qmsc_HeapFree(block);
        return nullptr;
    }
    *replacement = QReplacement{temporaryCopy, replacedCopy, inPlace, Register(temporaryCopy)};
    *file = QFile{stream, nameCopy, 0, replacement};
    return file;
}

}  // namespace

int ReplacementDescriptor(const QFile *file) { return file->replacement ? fileno(file->stream) : -1; }

void DiscardReplacement(QReplacement *replacement)
{
    if (!replacement) return;
    if (replacement->temporary) unlink(replacement->temporary);
    Unregister(replacement);
    qmsc_HeapFree(replacement->temporary);
    qmsc_HeapFree(replacement->replaced);
    qmsc_HeapFree(replacement);
}

int FinishReplacement(QFile *file, int closeFailed, int closeError, QErrReport **slot)
{
    QReplacement *replacement = file->replacement;
    file->replacement = nullptr;
    int error = file->writeError ? file->writeError : closeFailed ? closeError : 0;
    if (error) {
        qerr_Report(slot, "qfio_Close", 1, "Cannot write to '%s': %s", file->name, std::strerror(error));
    } else if ((error = PutInPlace(replacement)) != 0) {
        qerr_Report(slot, "qfio_Close", 3, "Cannot replace '%s': %s", file->name, std::strerror(error));
    }
    DiscardReplacement(replacement);
    return error ? -1 : 0;
}

extern "C" QFile *qfio_OpenReplacing(const char *name, QErrReport **slot)
{
    if (!name || !*name) {
        qerr_Report(slot, "qfio_OpenReplacing", 1, "Cannot open a file without a name");
        return nullptr;
    }
    std::string replaced;
    struct stat existing {};
    bool exists = false;
    if (!FollowLinks(name, &replaced, &existing, &exists)) return Refuse(slot, name, std::strerror(errno));
    if (exists && !S_ISREG(existing.st_mode)) return Refuse(slot, name, KindOf(existing.st_mode));
    if (exists && access(replaced.c_str(), W_OK) != 0) return Refuse(slot, name, std::strerror(errno));
    int inPlace = exists && existing.st_nlink > 1;
    std::string temporary = TemporaryPattern(FolderOf(replaced), BaseOf(replaced));
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0 && exists && FolderRefuses(errno)) {
        temporary = TemporaryPattern(ScratchFolder(), BaseOf(replaced));
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        inPlace = 1;
    }
    if (fd < 0) return Refuse(slot, name, std::strerror(errno));
    KeepOwnerAndMode(fd, exists ? &existing : nullptr);
    FILE *stream = fdopen(fd, "w+");
    QFile *file = stream ? NewReplacingFile(name, stream, temporary, replaced, inPlace) : nullptr;
    if (!file) {
        if (stream) std::fclose(stream);
        else close(fd);
        unlink(temporary.c_str());
        return Refuse(slot, name, "out of memory");
    }
    return file;
}

extern "C" void qfio_Discard(QFile *file)
{
    if (!file) return;
    std::fclose(file->stream);
    DiscardReplacement(file->replacement);
    qmsc_HeapFree(file->name);
    qmsc_HeapFree(file);
}

extern "C" void qfio_RemoveTemporaries(void)
{
    for (int i = 0; i < kRegisteredMax; ++i)
        if (registeredUsed[i]) unlink(registeredNames[i]);
}
