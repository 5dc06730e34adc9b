// Annotation layers as files. A layer named "FILE(:NAME)" is written to FILE
// as an SVG document whose layer group is NAME, through the replace-on-close
// service: FILE changes only once the document has been written and closed
// whole, so a failed export leaves whatever FILE was before.
#include <memory>
#include <new>
#include <string>
#include <string_view>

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

void FreeLayer(QAntLayer *layer)
{
    qant_AnnotationInfoDelete(layer->info);
    qmsc_HeapFree(layer->fileName);
    qmsc_HeapFree(layer->layerName);
    qmsc_HeapFree(layer);
}

struct LayerDeleter {
    void operator()(QAntLayer *layer) const { FreeLayer(layer); }
};

// Until the layer is handed out, its record and texts are released on every
// way out, an exception included; info stays the caller's.
QAntLayer *OpenLayer(const char *layerName, QAnnotationInfo *info, const QVgrColor *colour, QErrReport **slot)
{
    LayerName name = SplitLayerName(layerName);
    if (name.file.empty()) {
        qerr_Report(slot, "qant_LayerNew", 2, "The layer name '%s' names no file", layerName);
        return nullptr;
    }
    std::unique_ptr<QAntLayer, LayerDeleter> layer(
        static_cast<QAntLayer *>(AllocateAntRecord(sizeof(QAntLayer), "qant_LayerNew", slot)));
    if (!layer) return nullptr;
    layer->fileName = qstr_Duplicate(name.file.c_str());
    layer->layerName = qstr_Duplicate(name.layer.c_str());
    if (colour) layer->colour = *colour;
    layer->file = qfio_OpenReplacing(name.file.c_str(), slot);
    if (!layer->file) {
        qerr_Report(slot, "qant_LayerNew", 4, "Cannot create the annotation layer file '%s'", name.file.c_str());
        return nullptr;
    }
    layer->info = info;
    return layer.release();
}

void ReportOutOfMemory(QErrReport **slot, const char *origin, const char *fileName)
{
    qerr_Report(slot, origin, 1, "Out of memory writing the annotation layer file '%s'", fileName ? fileName : "");
}

}  // namespace

extern "C" QAntLayer *qant_LayerNew(QInit *, QVgr *, const char *layerName, QAnnotationInfo *info,
                                    const QVgrColor *colour, QErrReport **slot)
{
    if (!layerName || !info) {
        qerr_Report(slot, "qant_LayerNew", 2, "No layer name or no annotation given");
        return nullptr;
    }
    try {
        return OpenLayer(layerName, info, colour, slot);
    } catch (const std::bad_alloc &) {
        ReportOutOfMemory(slot, "qant_LayerNew", layerName);
        return nullptr;
    }
}

// Writes the whole document, replacing what an earlier write put there (a
// fresh replacing file: the first one's content is thrown away).
extern "C" int qant_AnnotationWrite(QAntLayer *layer, QErrReport **slot)
{
    if (!layer || !layer->file) {
        qerr_Report(slot, "qant_AnnotationWrite", 2, "The annotation layer is not open");
        return 1;
    }
    std::string document;
    try {
        document = RenderAnnotationSvg(layer->info, layer->layerName, layer->colour);
    } catch (const std::bad_alloc &) {
        ReportOutOfMemory(slot, "qant_AnnotationWrite", layer->fileName);
        layer->written = layer->failed = 1;  // closing leaves the file as it was
        return 1;
    }
    if (layer->written) {
        qfio_Discard(layer->file);
        layer->file = qfio_OpenReplacing(layer->fileName, slot);
    }
    layer->written = 1;
    if (!layer->file || qfio_Write(layer->file, document.data(), document.size()) != 0) {
        qfio_Close(layer->file, slot);  // reports the system's reason and leaves the old file
        layer->file = nullptr;
        qerr_Report(slot, "qant_AnnotationWrite", 5, "Cannot write the annotation layer file '%s'", layer->fileName);
        layer->failed = 1;
        return 1;
    }
    return 0;
}

// Closes the file (writing an empty layer if nothing was written), which puts
// it in place unless a write failed, and deletes the layer with the
// annotation information it borrowed.
extern "C" void qant_LayerClose(QAntLayer *layer, QErrReport **slot)
{
    if (!layer) return;
    if (!layer->written && layer->file) qant_AnnotationWrite(layer, slot);
    if (layer->failed) {
        qfio_Discard(layer->file);
    } else if (layer->file && qfio_Close(layer->file, slot) != 0) {
        qerr_Report(slot, "qant_LayerClose", 5, "Cannot finish the annotation layer file '%s'", layer->fileName);
    }
    layer->file = nullptr;
    FreeLayer(layer);
}

extern "C" void qant_LayerDiscard(QAntLayer *layer)
{
    if (!layer) return;
    qfio_Discard(layer->file);
    layer->file = nullptr;
    FreeLayer(layer);
}
