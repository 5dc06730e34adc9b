// TrainSignatures through the training module, loaded on the first call and
// kept until the process ends. The module is found like the program's own
// libraries (its run path: the build tree's lib/, or ../lib installed).
#include <dlfcn.h>

#include <string>

#include "imagery/train.h"

namespace {

using TrainFunction = QSignatureSet *(*)(const TrainRequest *, std::vector<std::string> *, QErrReport **);

constexpr const char *kModule = "libsigarbor_training.so";

struct Module {
    TrainFunction train = nullptr;
    std::string problem;  // why it could not be loaded
};

const Module &LoadModule(void)
{
    static const Module module = [] {
        Module m;
        void *library = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
        if (library) m.train = reinterpret_cast<TrainFunction>(dlsym(library, "sigarbor_TrainSignatures"));
        if (!m.train) {
            const char *reason = dlerror();
            m.problem = reason ? reason : "no training entry in the module";
        }
        return m;
    }();
    return module;
}

}  // namespace

QSignatureSet *TrainSignatures(const TrainRequest &request, std::vector<std::string> *warnings, QErrReport **slot)
{
    const Module &module = LoadModule();
    if (module.train) return module.train(&request, warnings, slot);
    qerr_Report(slot, "TrainSignatures", 1, "the training engine (%s) could not be loaded: %s", kModule,
                module.problem.c_str());
    return nullptr;
}
