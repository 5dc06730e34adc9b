// Annotation layers as files. A layer named "FILE(:NAME)" is written to FILE
// as an SVG document whose layer group is NAME. The document goes to a
// temporary file beside FILE and replaces FILE only once it has been written
// and closed whole, so a failed export leaves whatever FILE was before. Where
// FILE is not a regular file (a device such as /dev/full, a pipe), or the
// folder takes no new file but FILE itself is writable, it is written in place.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "annotation_internal.h"

namespace {
struct LayerName {
    std::string file;
    std::string layer;
};

// "FILE(:NAME)" -> FILE and NAME; without the suffix the whole text is the
// file and the layer is called "Annotation".
LayerName SplitLayerName(std::string_view text)
{
    size_t open = text.rfind("(:");
    if (open == std::string_view::npos || text.empty() || text.back() != ')') return {std::string(text), "Annotation"};
    return {std::string(text.substr(0, open)), std::string(text.substr(open + 2, text.size() - open - 3))};
}

mode_t NewFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a rename must replace: a symbolic link's target, so the link stays.
std::string ReplacedFile(const char *fileName)
{
    struct stat link {};
    if (lstat(fileName, &link) != 0 || !S_ISLNK(link.st_mode)) return fileName;
    char *resolved = realpath(fileName, nullptr);
    std::string target = resolved ? resolved : fileName;
    std::free(resolved);
    return target;
}

// Opens the place the document is written to; -1 with errno on failure.
int OpenLayerFile(QAntLayer *layer)
{
    struct stat target {};
    bool exists = stat(layer->fileName, &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) return open(layer->fileName, O_WRONLY | O_CLOEXEC);
    if (exists && access(layer->fileName, W_OK) != 0) return -1;  // a write-protected file stays so
    std::string path = ReplacedFile(layer->fileName);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + base + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        fchmod(fd, exists ? (target.st_mode & 07777) : NewFileMode());
        layer->temporaryName = qstr_Duplicate(pattern.c_str());
        layer->replacedName = qstr_Duplicate(path.c_str());
        return fd;
    }
    int reason = errno;
    if (reason != EACCES && reason != EROFS && reason != EPERM) return -1;
    return open(layer->fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void FreeLayer(QAntLayer *layer)
{
    qant_AnnotationInfoDelete(layer->info);
    qmsc_HeapFree(layer->fileName);
    qmsc_HeapFree(layer->layerName);
    qmsc_HeapFree(layer->temporaryName);
    qmsc_HeapFree(layer->replacedName);
    qmsc_HeapFree(layer);
}

// Makes the written document the layer file, or throws the temporary away.
void FinishLayerFile(QAntLayer *layer, QErrReport **slot)
{
    if (!layer->temporaryName) return;
    if (!layer->failed && rename(layer->temporaryName, layer->replacedName) != 0) {
        qerr_Report(slot, "qant_LayerClose", 5, "Cannot replace the annotation layer file '%s': %s", layer->fileName,
                    std::strerror(errno));
        layer->failed = 1;
    }
    if (layer->failed) unlink(layer->temporaryName);
}
}  // namespace

extern "C" QAntLayer *qant_LayerNew(QInit *, QVgr *, const char *layerName, QAnnotationInfo *info,
                                    const QVgrColor *colour, QErrReport **slot)
{
    if (!layerName || !info) {
        qerr_Report(slot, "qant_LayerNew", 2, "No layer name or no annotation given");
        return nullptr;
    }
    LayerName name = SplitLayerName(layerName);
    if (name.file.empty()) {
        qerr_Report(slot, "qant_LayerNew", 2, "The layer name '%s' names no file", layerName);
        return nullptr;
    }
    auto *layer = static_cast<QAntLayer *>(AllocateAntRecord(sizeof(QAntLayer), "qant_LayerNew", slot));
    if (!layer) return nullptr;
    layer->descriptor = -1;
    layer->fileName = qstr_Duplicate(name.file.c_str());
    layer->layerName = qstr_Duplicate(name.layer.c_str());
    if (colour) layer->colour = *colour;
    layer->descriptor = OpenLayerFile(layer);
    if (layer->descriptor < 0) {
        qerr_Report(slot, "qant_LayerNew", 4, "Cannot create the annotation layer file '%s': %s", name.file.c_str(),
                    std::strerror(errno));
        layer->info = nullptr;  // not taken: the caller keeps info on failure
        FreeLayer(layer);
        return nullptr;
    }
    layer->info = info;
    return layer;
}

// Writes the whole document, replacing what an earlier write put there.
extern "C" int qant_AnnotationWrite(QAntLayer *layer, QErrReport **slot)
{
    if (!layer || layer->descriptor < 0) {
        qerr_Report(slot, "qant_AnnotationWrite", 2, "The annotation layer is not open");
        return 1;
    }
    std::string document = RenderAnnotationSvg(layer->info, layer->layerName, layer->colour);
    if (layer->written) {  // devices and pipes refuse both; they never held an earlier copy
        (void)!ftruncate(layer->descriptor, 0);
        lseek(layer->descriptor, 0, SEEK_SET);
    }
    layer->written = 1;
    if (!WriteAll(layer->descriptor, document)) {
        qerr_Report(slot, "qant_AnnotationWrite", 5, "Cannot write the annotation layer file '%s': %s",
                    layer->fileName, std::strerror(errno));
        layer->failed = 1;
        return 1;
    }
    return 0;
}

// Closes the file (writing an empty layer if nothing was written) and deletes
// the layer with the annotation information it borrowed.
extern "C" void qant_LayerClose(QAntLayer *layer, QErrReport **slot)
{
    if (!layer) return;
    if (!layer->written && layer->descriptor >= 0) qant_AnnotationWrite(layer, slot);
    if (layer->descriptor >= 0 && close(layer->descriptor) != 0 && !layer->failed) {
        qerr_Report(slot, "qant_LayerClose", 5, "Cannot finish the annotation layer file '%s': %s", layer->fileName,
                    std::strerror(errno));
        layer->failed = 1;
    }
    layer->descriptor = -1;
    FinishLayerFile(layer, slot);
    FreeLayer(layer);
}
