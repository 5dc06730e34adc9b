// train(): signatures straight from an image and its training areas, by the
// imagery engine, with the GIL released while its workers read the image.
// The progress callable is called from the engine's progress reports (the
// ones the command line's bar draws), with the GIL taken for it; an
// exception it raises cancels the training and is raised again in train().
#include <pybind11/stl.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "imagery/train.h"
#include "python/bindings.h"

namespace {

struct Progress {
    py::object callback;
    std::atomic<bool> cancel{false};
    std::optional<py::error_already_set> raised;
};

void ReportProgress(int64_t done, int64_t total, void *data)
{
    auto *p = static_cast<Progress *>(data);
    if (p->cancel.load()) return;
    py::gil_scoped_acquire locked;
    try {
        p->callback(done, total);
    } catch (py::error_already_set &e) {
        p->raised = std::move(e);
        p->cancel.store(true);
    }
}

py::tuple Train(const std::string &image, const std::string &training, const std::string &classField,
                const std::string &nameField, bool allTouched, int threads, const py::object &progress)
{
    TrainRequest request;
    request.image = image;
    request.training = training;
    request.classField = classField;
    request.nameField = nameField;
    request.allTouched = allTouched;
    request.threads = threads;
    Progress reports;
    if (!progress.is_none()) {
        reports.callback = progress;
        request.progress = ReportProgress;
        request.progressData = &reports;
        request.cancel = &reports.cancel;
    }
    std::vector<std::string> warnings;
    QErrReport *slot = nullptr;
    QSignatureSet *set;
    {
        py::gil_scoped_release unlocked;
        set = TrainSignatures(request, &warnings, &slot);
    }
    if (reports.raised) {
        qerr_DeleteErrorReportEx(&slot);
        SetPointer owner(set);
        throw *reports.raised;
    }
    if (!set) throw py::value_error(TakeReport(&slot, "cannot train signatures"));
    qerr_DeleteErrorReportEx(&slot);
    SetPointer owner(set);
    return py::make_tuple(SetToPython(set), py::cast(warnings));
}

}  // namespace

void RegisterTraining(py::module_ &m)
{
    m.def("train", &Train, py::arg("image"), py::arg("training"), py::arg("class_field"), py::arg("name_field"),
          py::arg("all_touched"), py::arg("threads"), py::arg("progress"));
}
