// dlopen and dlsym of the plug-in's six exports.
#include "apps/editor/plugin_loader.h"

#include "apps/editor/install_layout.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <type_traits>

#ifndef SIGARBOR_INSTALL_LIBDIR
#define SIGARBOR_INSTALL_LIBDIR "lib"
#endif
#ifndef SIGARBOR_INSTALL_PREFIX
#define SIGARBOR_INSTALL_PREFIX "/usr/local"
#endif

namespace {

const char pluginFile[] = "libsigarbor.so";

// Stores a resolved address in one function-pointer field of the record.
template <auto field>
void Store(DendrogramPlugin *plugin, void *address)
{
    plugin->*field = reinterpret_cast<std::remove_reference_t<decltype(plugin->*field)>>(address);
}

// Export name and the field it fills.
struct ExportRow {
    const char *name;
    void (*store)(DendrogramPlugin *plugin, void *address);
};

const ExportRow exportTable[] = {
    {"qden_Init", Store<&DendrogramPlugin::init>},
    {"qden_LoadSignatures", Store<&DendrogramPlugin::loadSignatures>},
    {"qden_SelectionSet", Store<&DendrogramPlugin::selectionSet>},
    {"qden_SetSelectionCallback", Store<&DendrogramPlugin::setSelectionCallback>},
    {"qden_SetDestroyCallback", Store<&DendrogramPlugin::setDestroyCallback>},
    {"qden_Destroy", Store<&DendrogramPlugin::destroy>},
    {nullptr, nullptr},
};

bool FileExists(const std::string &path)
{
    return access(path.c_str(), F_OK) == 0;
}

}  // namespace

bool PluginResolveExports(DendrogramPlugin *plugin, std::string *missing)
{
    for (const ExportRow *row = exportTable; row->name; ++row) {
        void *address = dlsym(plugin->library, row->name);
        if (!address) {
            *missing = row->name;
            return false;
        }
        row->store(plugin, address);
    }
    return true;
}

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
    if (!PluginResolveExports(plugin, &missing)) {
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
