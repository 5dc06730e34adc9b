// train(): signatures straight from an image and its training areas, by the
// imagery engine, with the GIL released while its workers read the image.
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "imagery/train.h"
#include "python/bindings.h"

namespace {

py::tuple Train(const std::string &image, const std::string &training, const std::string &classField,
                const std::string &nameField, bool allTouched, int threads)
{
    TrainRequest request;
    request.image = image;
    request.training = training;
    request.classField = classField;
    request.nameField = nameField;
    request.allTouched = allTouched;
    request.threads = threads;
    std::vector<std::string> warnings;
    QErrReport *slot = nullptr;
    QSignatureSet *set;
    {
        py::gil_scoped_release unlocked;
        set = TrainSignatures(request, &warnings, &slot);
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
          py::arg("all_touched"), py::arg("threads"));
}
