// Loading the Dendrogram Tool plug-in the way any host would: dlopen the
// shared library, resolve its six exports by name.
#ifndef SIGARBOR_APPS_PLUGIN_LOADER_H
#define SIGARBOR_APPS_PLUGIN_LOADER_H

#include <string>
#include <vector>

#include "orvix.h"
#include "tool/qden.h"

// The six exports, in the order a host calls them, with the types of the
// plug-in's installed header. All null until loaded.
struct DendrogramPlugin {
    void *library;  // dlopen handle; owned, closed by PluginUnload
    std::string path;  // the file that was loaded
    QdenInitProc init;
    QdenLoadSignaturesProc loadSignatures;
    QdenSelectionSetProc selectionSet;
    QdenSetSelectionCallbackProc setSelectionCallback;
    QdenSetDestroyCallbackProc setDestroyCallback;
    QdenDestroyProc destroy;
};

// Where the plug-in is looked for, first match wins: $SIGARBOR_PLUGIN alone
// when set; else the lib folders beside the executable's folder (build tree
// and install tree alike), the configured install prefix, and last the
// loader's own search path.
std::vector<std::string> PluginCandidates();

// Loads the plug-in into *plugin (a zeroed record). On failure returns false,
// leaves *plugin unloaded and puts a message for a user in *error: which
// library could not be opened, or which export it lacks.
bool PluginLoad(DendrogramPlugin *plugin, std::string *error);

// Resolves the six exports of the library already opened in plugin->library;
// false and the name of the first missing one in *missing.
bool PluginResolveExports(DendrogramPlugin *plugin, std::string *missing);

// Closes the library. Every tool instance must have been destroyed first.
void PluginUnload(DendrogramPlugin *plugin);

#endif
