// The file record shared by the plain streams (file.cpp) and the
// replace-on-close files (replacing_file.cpp).
#ifndef ORVIX_FILE_INTERNAL_H
#define ORVIX_FILE_INTERNAL_H

#include <cstdio>

#include "orvix.h"

struct QReplacement;

struct QFile {
    FILE *stream;              /* owned */
    char *name;                /* as given to the open; owned */
    int writeError;            /* errno of the first failed write, 0 while all went well */
    QReplacement *replacement; /* owned; null for a plain stream */
};

/* Stores errno (or EIO) as the file's first write error. */
void NoteWriteError(QFile *file);

/* The ending of qfio_Close for a replacing file: puts the temporary in place
 * when everything went well, removes it otherwise, reports in *slot and frees
 * the replacement. The stream is already closed; closeFailed says whether
 * that close failed and closeError why. 0 on success. */
int FinishReplacement(QFile *file, int closeFailed, int closeError, QErrReport **slot);

/* Frees a replacement, removing its temporary; for qfio_Discard. */
void DiscardReplacement(QReplacement *replacement);

/* The descriptor to flush to the disk before the stream is closed; -1 for a plain stream. */
int ReplacementDescriptor(const QFile *file);

#endif
