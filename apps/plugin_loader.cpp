// dlopen and dlsym of the plug-in's six exports.
#include "plugin_loader.h"

#include "install_layout.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

#ifndef SIGARBOR_INSTALL_LIBDIR
#define SIGARBOR_INSTALL_LIBDIR "lib"
#endif
#ifndef SIGARBOR_INSTALL_PREFIX
#define SIGARBOR_INSTALL_PREFIX "/usr/local"
#endif

namespace {

const char pluginFile[] = "libsigarbor.so";

// Export name and the address of the record field it fills.
struct ExportRow {
    const char *name;
    void **(*field)(DendrogramPlugin *plugin);
};

template <typename F>
void **FieldAddress(F *field)
{
    return reinterpret_cast<void **>(field);
}

void **InitField(DendrogramPlugin *p) { return FieldAddress(&p->init); }
void **LoadField(DendrogramPlugin *p) { return FieldAddress(&p->loadSignatures); }
void **SelectionField(DendrogramPlugin *p) { return FieldAddress(&p->selectionSet); }
void **SelectionCallbackField(DendrogramPlugin *p) { return FieldAddress(&p->setSelectionCallback); }
void **DestroyCallbackField(DendrogramPlugin *p) { return FieldAddress(&p->setDestroyCallback); }
void **DestroyField(DendrogramPlugin *p) { return FieldAddress(&p->destroy); }

const ExportRow exportTable[] = {
    {"qden_Init", InitField},
    {"qden_LoadSignatures", LoadField},
    {"qden_SelectionSet", SelectionField},
    {"qden_SetSelectionCallback", SelectionCallbackField},
    {"qden_SetDestroyCallback", DestroyCallbackField},
    {"qden_Destroy", DestroyField},
    {nullptr, nullptr},
};

bool FileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Resolves every export; false and the name of the first missing one.
bool ResolveExports(DendrogramPlugin *plugin, std::string *missing)
{
    for (const ExportRow *row = exportTable; row->name; ++row) {
        void *address = dlsym(plugin->library, row->name);
        if (!address) {
            *missing = row->name;
            return false;
        }
        *row->field(plugin) = address;
    }
    return true;
}

}  // namespace

std::vector<std::string> PluginCandidates()
{
    const char *override = std::getenv("SIGARBOR_PLUGIN");
    if (override && *override) return {override};
    std::vector<std::string> candidates;
    std::string folder = ExecutableFolder();
    if (!folder.empty()) {
        candidates.push_back(folder + "/../lib/" + pluginFile);
        candidates.push_back(folder + "/../" SIGARBOR_INSTALL_LIBDIR "/" + pluginFile);
    }
    candidates.push_back(SIGARBOR_INSTALL_PREFIX "/" SIGARBOR_INSTALL_LIBDIR "/" + std::string(pluginFile));
    candidates.push_back(pluginFile);  // the loader's search path (RUNPATH, LD_LIBRARY_PATH)
    return candidates;
}

bool PluginLoad(DendrogramPlugin *plugin, std::string *error)
{
    std::vector<std::string> candidates = PluginCandidates();
    bool forced = candidates.size() == 1;
    std::string reasons;
    for (const std::string &candidate : candidates) {
        // Bare names go to the loader's search; paths are tried only if present,
        // so that the message lists real failures, not every place looked at.
        bool bare = candidate.find('/') == std::string::npos;
        if (!bare && !forced && !FileExists(candidate)) continue;
        // RTLD_LOCAL: the plug-in's private copy of the core stays private.
        plugin->library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (plugin->library) {
            plugin->path = candidate;
            break;
        }
        reasons += std::string("\n  ") + dlerror();
    }
    if (!plugin->library) {
        *error = "Cannot load the Dendrogram Tool plug-in " + std::string(forced ? candidates[0] : pluginFile) +
                 " (set SIGARBOR_PLUGIN to its path)." + reasons;
        return false;
    }
    std::string missing;
    if (!ResolveExports(plugin, &missing)) {
        *error = "The plug-in " + plugin->path + " has no export " + missing + ".";
        PluginUnload(plugin);
        return false;
    }
    return true;
}

void PluginUnload(DendrogramPlugin *plugin)
{
    if (plugin->library) dlclose(plugin->library);
    *plugin = DendrogramPlugin{};
}
