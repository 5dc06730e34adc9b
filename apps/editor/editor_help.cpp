// The Help menu's texts and where the documentation is.
#include <unistd.h>

#include "apps/editor/editor.h"
#include "apps/editor/install_layout.h"

#ifndef SIGARBOR_VERSION
// Supplies the About text and finds the command line documentation, trying the installed copy
// before the one in the source tree. The build can define the version and both locations; these
// fallbacks apply where it does not.
#define SIGARBOR_VERSION "unknown"
#endif
#ifndef SIGARBOR_SOURCE_DOCS
#define SIGARBOR_SOURCE_DOCS ""
#endif
#ifndef SIGARBOR_INSTALL_DOCDIR
#define SIGARBOR_INSTALL_DOCDIR "share/doc/sigarbor"
#endif

std::string EditorAboutText()
{
    return std::string("sigarbor ") + SIGARBOR_VERSION +
           "\n\nSee which land-cover classes are too alike to separate: distances between spectral "
           "signatures, agglomerative clustering and the dendrogram.\n\n"
           "Reads sigarbor signature files (.qsig), GRASS GIS i.gensig signature files (format 1) and "
           "ENVI spectral libraries (.sli with .hdr); writes sigarbor signature files.\n\n"
           "Licence: MIT (the LICENSE file of the distribution).";
}

std::string EditorDocumentationPath()
{
    // Installed: <prefix>/bin/sigarbor and <prefix>/<docdir>/cli.md; in the
    // build tree the documentation stays in the source tree.
    std::string installed = ExecutableFolder() + "/../" SIGARBOR_INSTALL_DOCDIR "/cli.md";
    // Only a readable file counts, so a program run from the build tree falls through to the
    // source copy.
    if (access(installed.c_str(), R_OK) == 0) return installed;
    std::string source = std::string(SIGARBOR_SOURCE_DOCS) + "/cli.md";
    // The first test keeps an unset source folder from turning into a look-up of /cli.md at the
    // root. With neither file readable the result is empty, which OpenDocumentation reports as not
    // installed.
    if (*SIGARBOR_SOURCE_DOCS && access(source.c_str(), R_OK) == 0) return source;
    return "";
}
