// The host context: one record per process that signature, annotation and
// colour calls receive. orvix keeps no per-context state yet; the record
// exists so that callers have a stable non-null handle to pass.
#include "orvix.h"

struct QInit {
    int32_t version; /* layout version of the context, 1 */
};

extern "C" QInit *qint_GetInit(void)
{
    static QInit context{1};
    return &context;
}
