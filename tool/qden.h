/*
 * qden.h: the six exports of the plug-in sigarbor, as a host declares them.
 * A host that loads the library with dlopen looks the names up with dlsym
 * and uses the pointer types below.
 */
#ifndef SIGARBOR_QDEN_H
#define SIGARBOR_QDEN_H

#include "orvix.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ToolState QdenTool; /* one tool instance (one window) */
typedef void (*QdenSelectionCallback)(QSelection *selection, void *data);
typedef void (*QdenDestroyCallback)(QdenTool *tool, void *data);

/* Opens a "Dendrogram Tool" window; slot is neither read nor written. */
QdenTool *qden_Init(QErrReport **slot);
/* Copies set (the caller keeps it); NULL set: nothing happens. */
void qden_LoadSignatures(QdenTool *tool, const QSignatureSet *set, const char *fileName);
/* Copies selection (the caller keeps it) and marks the dendrogram; never calls the callback. */
void qden_SelectionSet(QdenTool *tool, const QSelection *selection);
/* Called after the user changed the selection in the detail view. */
void qden_SetSelectionCallback(QdenTool *tool, QdenSelectionCallback callback, void *data);
/* Called once, before the instance is freed, by qden_Destroy or by closing the window. */
void qden_SetDestroyCallback(QdenTool *tool, QdenDestroyCallback callback, void *data);
/* Ends the instance; it must not be used afterwards. */
void qden_Destroy(QdenTool *tool);

typedef QdenTool *(*QdenInitProc)(QErrReport **);
typedef void (*QdenLoadSignaturesProc)(QdenTool *, const QSignatureSet *, const char *);
typedef void (*QdenSelectionSetProc)(QdenTool *, const QSelection *);
typedef void (*QdenSetSelectionCallbackProc)(QdenTool *, QdenSelectionCallback, void *);
typedef void (*QdenSetDestroyCallbackProc)(QdenTool *, QdenDestroyCallback, void *);
typedef void (*QdenDestroyProc)(QdenTool *);

#ifdef __cplusplus
}
#endif

#endif
