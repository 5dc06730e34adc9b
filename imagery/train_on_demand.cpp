// TrainSignatures through the training module, loaded on the first call and
// kept until the process ends. The module lives beside liborvix.so, in the
// build tree and installed; the bare name (the program's run path) is the
// second try. The first matters under AddressSanitizer, whose dlopen is
// called from its own library and so never sees the program's run path.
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

// The module's path in liborvix.so's folder, or "" when that is unknown.
std::string BesideOrvix(void)
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&qmsc_HeapMalloc), &info) || !info.dli_fname) return "";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1) + kModule;
}

const Module &LoadModule(void)
{
    static const Module module = [] {
        Module m;
        std::string beside = BesideOrvix();
        void *library = beside.empty() ? nullptr : dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) library = dlopen(kModule, RTLD_NOW | RTLD_LOCAL);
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
