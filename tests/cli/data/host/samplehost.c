/* Loads the installed plug-in, resolves its six exports into the pointer
 * types of the installed qden.h and reads a sample. */
#include <dlfcn.h>
#include <stdio.h>

#include "orvix.h"
#include "qden.h"

int main(int argc, char **argv)
{
    /* RTLD_NOW resolves the plug-in's undefined functions here, so a missing dependency fails at
       this line and not at a later call. RTLD_LOCAL keeps its symbols out of later lookups, which
       leaves dlsym as the way to reach them. */
    void *plugin = dlopen(SIGARBOR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!plugin) return fprintf(stderr, "%s\n", dlerror()), 1;
    QdenInitProc init = (QdenInitProc)dlsym(plugin, "qden_Init");
    QdenLoadSignaturesProc load = (QdenLoadSignaturesProc)dlsym(plugin, "qden_LoadSignatures");
    QdenSelectionSetProc select = (QdenSelectionSetProc)dlsym(plugin, "qden_SelectionSet");
    QdenSetSelectionCallbackProc onSelect = (QdenSetSelectionCallbackProc)dlsym(plugin, "qden_SetSelectionCallback");
    QdenSetDestroyCallbackProc onDestroy = (QdenSetDestroyCallbackProc)dlsym(plugin, "qden_SetDestroyCallback");
    QdenDestroyProc destroy = (QdenDestroyProc)dlsym(plugin, "qden_Destroy");
    /* The six pointers are only tested for null; none is called. */
    if (!init || !load || !select || !onSelect || !onDestroy || !destroy) return fprintf(stderr, "an export is missing\n"), 1;
    QErrReport *report = NULL;
    void *scratch = NULL;
    /* Without an argument the set stays NULL and the program ends with status 1, like a failed
       read. */
    QSignatureSet *set = argc > 1 ? qsig_SignatureArrayRead(argv[1], "Signature_Array", &scratch, qint_GetInit(), &report)
                                  : NULL;
    if (!set) return fprintf(stderr, "cannot read the sample\n"), 1;
    printf("%d signatures\n", set->count);
    qsig_SignatureArrayDelete(set, NULL);
    return 0;
}
