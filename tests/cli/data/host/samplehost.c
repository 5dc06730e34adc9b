/* Loads the installed plug-in, resolves its six exports and reads a sample. */
#include <dlfcn.h>
#include <stdio.h>

#include "orvix.h"

int main(int argc, char **argv)
{
    static const char *const exports[] = {"qden_Init", "qden_LoadSignatures", "qden_SelectionSet",
                                          "qden_SetSelectionCallback", "qden_SetDestroyCallback",
                                          "qden_Destroy"};
    void *plugin = dlopen(SIGARBOR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!plugin) return fprintf(stderr, "%s\n", dlerror()), 1;
    for (int i = 0; i < 6; ++i)
        if (!dlsym(plugin, exports[i])) return fprintf(stderr, "no %s\n", exports[i]), 1;
    QErrReport *report = NULL;
    void *scratch = NULL;
    QSignatureSet *set = argc > 1 ? qsig_SignatureArrayRead(argv[1], "Signature_Array", &scratch, qint_GetInit(), &report)
                                  : NULL;
    if (!set) return fprintf(stderr, "cannot read the sample\n"), 1;
    printf("%d signatures\n", set->count);
    qsig_SignatureArrayDelete(set, NULL);
    return 0;
}
