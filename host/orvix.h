/*
 * orvix.h: the host core services contract.
 *
 * Plain C records and functions that the plug-in and its hosts share. Every
 * record is allocated from the host heap unless a field says otherwise; the
 * function that returns a record says who owns it. Operations that can fail
 * take the address of an error-report slot (a QErrReport pointer that starts
 * null) last and leave a report there; a slot that already holds a report is
 * never overwritten, the new report takes the old one as its cause.
 */
#ifndef ORVIX_H
#define ORVIX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define ORVIX_API __attribute__((visibility("default")))
#define ORVIX_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ORVIX_API
#define ORVIX_PRINTF(f, a)
#endif

/* ---- Colour record, shared with orvui ------------------------------------ */
typedef struct QColour {
    int32_t kind;  /* always 0 */
    double red;    /* 0.0 .. 1.0 */
    double green;  /* 0.0 .. 1.0 */
    double blue;   /* 0.0 .. 1.0 */
    double alpha;  /* fourth component, 1.0 = opaque */
} QColour;

/* ---- Heap ------------------------------------------------------------------ */
/* Blocks from these three are counted (and their bytes), so a test can tell that a lifecycle
 * leaves nothing behind. qmsc_HeapFree(NULL) does nothing. */
ORVIX_API void *qmsc_HeapMalloc(size_t bytes);
ORVIX_API void *qmsc_HeapRealloc(void *block, size_t bytes);
ORVIX_API void qmsc_HeapFree(void *block);
ORVIX_API long qmsc_HeapLiveBlocks(void); /* blocks allocated and not yet freed */
ORVIX_API long qmsc_HeapLiveBytes(void);  /* their usable bytes, so a grown block shows too */

/* ---- Error reports --------------------------------------------------------- */
typedef struct QErrReport QErrReport;
struct QErrReport {
    char *origin;       /* the operation that failed, e.g. "qfio_Open" */
    int32_t number;     /* error number within the origin */
    int32_t category;   /* 2 for ordinary failures */
    QErrReport *cause;  /* earlier report this one explains, or NULL; owned */
    char *message;      /* what went wrong, for a user; owned */
};

/* A new report that owns cause. flags is 0. */
ORVIX_API QErrReport *qerr_CreateErrorReport(const char *origin, int number, int category,
                                             QErrReport *cause, const char *message, int flags);
/* Writes the whole chain (newest first) to standard error and to the print
 * hook, if one is set. The two trailing words are 0. */
ORVIX_API void qerr_PrintErrorReport(const QErrReport *report, int flags, int level);
/* Deletes the report in *slot with its causes and empties the slot. */
ORVIX_API void qerr_DeleteErrorReportEx(QErrReport **slot);
/* The chain as one text, one line per report ("origin: message"); heap text. */
ORVIX_API char *qerr_FormatErrorReport(const QErrReport *report);
/* Where printed reports go besides standard error (a GUI dialog, a test). */
typedef void (*QErrPrintHook)(const char *text, void *data);
ORVIX_API void qerr_SetPrintHook(QErrPrintHook hook, void *data);
/* Stores a formatted report in *slot (taking any report already there as its cause). */
ORVIX_API void qerr_Report(QErrReport **slot, const char *origin, int number, const char *format, ...)
    ORVIX_PRINTF(4, 5);

/* ---- Host context ---------------------------------------------------------- */
typedef struct QInit QInit;
ORVIX_API QInit *qint_GetInit(void);

/* ---- Text ------------------------------------------------------------------ */
ORVIX_API char *qstr_Duplicate(const char *text); /* heap copy; NULL for NULL */
/* The last path component of path, cut to capacity - 1 bytes, always terminated. */
ORVIX_API void qstr_GetNamePartSimple(const char *path, char *buffer, int capacity);
/* New heap text formatted like printf; first argument unused (NULL). */
ORVIX_API char *qstr_Sprintf(void *unused, const char *format, QErrReport **slot, ...) ORVIX_PRINTF(2, 4);
ORVIX_API int qtxt_Text_strcmp(const char *a, const char *b); /* 0 when equal; NULL equals only NULL */
/* Bounded: never writes more than capacity bytes, always terminates. Returns
 * the length printf would have produced. */
ORVIX_API int qfio_Sprintf(char *buffer, size_t capacity, const char *format, ...) ORVIX_PRINTF(3, 4);
ORVIX_API int qfio_Sscanf(const char *text, const char *format, ...); /* NULL text gives -1 */

/* ---- Files ----------------------------------------------------------------- */
typedef struct QFile QFile;
/* Opens name with the stdio mode; on failure reports
 * "Cannot open 'NAME' for writing: REASON" ("for reading" with mode "r") and returns NULL. */
ORVIX_API QFile *qfio_Open(const char *name, const char *mode, QErrReport **slot);
/* printf into the file. A write error is kept (sticky) and reported by qfio_Close. */
ORVIX_API int qfio_Fprintf(QFile *file, const char *format, ...) ORVIX_PRINTF(2, 3);
ORVIX_API int qfio_Write(QFile *file, const void *data, size_t bytes);
/* Flushes and closes; reports the first write error or the close error. 0 on success. */
ORVIX_API int qfio_Close(QFile *file, QErrReport **slot);
ORVIX_API const char *qfio_FileName(const QFile *file);

/* A file that replaces name when it is closed: the writes go to a hidden
 * temporary beside name, and qfio_Close puts it in name's place only when
 * every write, the flush to the disk and the close succeeded; otherwise (and
 * after qfio_Discard) name is left as it was and the temporary is removed.
 * name must be absent or a regular file that may be written: a folder, a
 * named pipe, a device or a socket is refused before anything is opened
 * ("Cannot open 'NAME' for writing: it is a named pipe, not a regular file").
 * A symbolic link is written through (its final target is replaced, the link
 * stays); the file keeps its mode, and its owner and group where permitted;
 * a file with several hard links keeps them (the complete new content is
 * copied over it in place). Reports name the file as given, never the
 * temporary. Write with qfio_Fprintf and qfio_Write; the stream is "w+". */
ORVIX_API QFile *qfio_OpenReplacing(const char *name, QErrReport **slot);
/* Closes a file without putting anything in place (a replacing file's old
 * content stays); nothing is reported. NULL does nothing. */
ORVIX_API void qfio_Discard(QFile *file);
/* Removes the temporaries of every replacing file still open. Only
 * async-signal-safe calls: for a handler of SIGTERM or SIGINT that then ends
 * the process. */
ORVIX_API void qfio_RemoveTemporaries(void);
/* 1 when the names a and b lead to the same file once symbolic links are
 * followed, "./" and ".." resolved and hard links seen through (the same
 * file, or two names of a file yet to be made in the same folder); else 0.
 * For a program given several outputs: two of them on one file would
 * overwrite each other. */
ORVIX_API int qfio_SameFile(const char *a, const char *b);
/* Why a file of this st_mode is no regular file ("it is a named pipe, not a
 * regular file"), or NULL for a regular file: the words every refusal uses. */
ORVIX_API const char *qfio_NotRegularReason(unsigned mode);

/* ---- Symbols --------------------------------------------------------------- */
typedef uintptr_t QSymbol;
/* Equal texts give equal non-zero identifiers for the life of the process; NULL gives 0. */
ORVIX_API QSymbol qsym_GetIdentifier(const char *text);

/* ---- Dynamic list: elements of one size stored inline ---------------------- */
typedef struct QDynList {
    int32_t count;       /* elements in use */
    int32_t capacity;    /* elements allocated */
    size_t elementSize;  /* bytes per element */
    void *data;          /* capacity * elementSize bytes; owned */
} QDynList;
ORVIX_API QDynList *qdlm_Create(size_t elementSize, int count, QErrReport **slot); /* zeroed elements */
ORVIX_API void qdlm_Delete(QDynList *list);
/* Address of element index; NULL (and a report) when index is out of range. */
ORVIX_API void *qdlm_GetAddr(const QDynList *list, int index, QErrReport **slot);
ORVIX_API void *qdlm_Append(QDynList *list, QErrReport **slot); /* address of a new zeroed element */

/* ---- Memory budget --------------------------------------------------------- */
/* Bytes that one large block of a computation may take (the distance matrix, the
 * records that a file's declared counts call for): what qmsc_SetMemoryBudget set (the
 * command line's --memory), else SIGARBOR_MEMORY_BUDGET read as qmsc_ParseMemorySize
 * reads it, else three quarters of the physical memory. Never 0. */
ORVIX_API size_t qmsc_MemoryBudget(void);
ORVIX_API void qmsc_SetMemoryBudget(size_t bytes); /* 0 restores the default */
/* "6400000000", "6.4G", "512M", "2GiB", "100k": decimal units K M G T (KB ... too) and
 * binary KiB MiB GiB TiB, case ignored, or a plain number of bytes: 1 and *bytes set.
 * 0 (*bytes untouched) for anything else, zero and NULL included. */
ORVIX_API int qmsc_ParseMemorySize(const char *text, size_t *bytes);
/* "6.4 GB", "400 MB", "512 bytes": decimal units, for messages. */
ORVIX_API void qmsc_FormatMemorySize(double bytes, char *text, size_t size);
/* 1 when bytes fit the budget; else 0 and a report from origin in *slot (slot may be
 * NULL): "40,000 signatures need 6.4 GB for the distance matrix; the memory budget is
 * 4.8 GB (SIGARBOR_MEMORY_BUDGET or the command line's --memory sets it)", where
 * 40,000 is count, "signatures" counted and "for the distance matrix" purpose. */
ORVIX_API int qmsc_FitsMemoryBudget(double bytes, int64_t count, const char *counted, const char *purpose,
                                    const char *origin, QErrReport **slot);
/* The same need, for an allocation the system refused: "...; the system could not give
 * that much memory". */
ORVIX_API void qmsc_ReportNoMemory(double bytes, int64_t count, const char *counted, const char *purpose,
                                   const char *origin, QErrReport **slot);

/* ---- Linked list: any record whose first two fields are these links -------- */
typedef struct QLink {
    struct QLink *next;
    struct QLink *previous;
} QLink;
#define QLLM_AT_END 3
/* Adds item to the list that starts at head; where = 3 appends at the end. */
ORVIX_API void qllm_Add(void *head, int where, void *item);
ORVIX_API int qllm_Count(const void *head);

/* ---- Selection bit sets ---------------------------------------------------- */
typedef struct QSelection {
    int32_t count;    /* bits addressable without growing */
    uint32_t *bits;   /* (count + 31) / 32 words; owned */
} QSelection;
ORVIX_API QSelection *qsel_SelectionCreate(int count);
/* *target becomes an equal copy of source, created when NULL. A NULL source empties it. */
ORVIX_API void qsel_SelectionCopy(const QSelection *source, QSelection **target);
ORVIX_API void qsel_SelectionSet(QSelection *set, int index);   /* grows the set as needed */
ORVIX_API void qsel_SelectionClear(QSelection *set, int index); /* past the end: nothing */
ORVIX_API int qsel_SelectionIsSet(const QSelection *set, int index); /* past the end: 0 */
ORVIX_API void qsel_SelectionDestroy(QSelection *set);

/* ---- Base data: dense matrices of doubles ---------------------------------- */
#define QGDA_DOUBLE 10
typedef struct QBaseData {
    int32_t rows;
    int32_t columns;
    int32_t type;   /* element type code; 10 = double (the only one) */
    double *data;   /* rows * columns, row-major; owned */
} QBaseData;
/* rows x columns zeroed matrix. flags and reserved are 1 and 0. */
ORVIX_API QBaseData *qgda_BaseDataCreate(int rows, int columns, int type, int flags, int reserved,
                                         QErrReport **slot);
ORVIX_API void qgda_BaseDataDelete(QBaseData *data, QErrReport **slot);
#define QGDA_AT(m, r, c) ((m)->data[(size_t)(r) * (size_t)(m)->columns + (size_t)(c)])

/* ---- Signatures ------------------------------------------------------------ */
typedef struct QBandStats {
    double mean;     /* the value the distance measures read */
} QBandStats;

typedef struct QSignature {
    char *name;                     /* class name; owned */
    int32_t pointCount;             /* training pixels, 0 when unknown */
    int32_t bandCount;              /* entries of stats */
    QBandStats *stats;              /* one per band; owned */
    QBaseData *covariance;          /* bands x bands, or NULL; owned */
    QBaseData *inverseCovariance;   /* bands x bands, or NULL when absent, singular or pending; owned.
                                     * Read it through qsig_SignatureInverse, which settles a pending one */
    int32_t inversePending;         /* 1 while the inverse is still to be computed from covariance */
    int32_t hasColour;              /* 1 when colour holds the class colour */
    QColour colour;                 /* class colour, 0..1 */
} QSignature;

typedef struct QSignatureSet {
    int32_t attribute;      /* leading attribute (format version of the file read) */
    int32_t count;          /* number of signatures */
    int32_t bandCount;      /* bands of every signature */
    QDynList *signatures;   /* count QSignature records stored inline; owned */
    char **bandNames;       /* bandCount names, or NULL; owned */
    char *title;            /* set title, or NULL; owned */
} QSignatureSet;

/* Reads any format orvix knows, told from the content: the native text format
 * (docs/signature-format.md), GRASS signature files of version 1, ENVI spectral
 * libraries (the .sli or its .hdr). NULL and a report naming the file and line on
 * failure, never part of a set. typeName is "Signature_Array" or NULL; scratch and
 * context are not used. */
ORVIX_API QSignatureSet *qsig_SignatureArrayRead(const char *fileName, const char *typeName, void **scratch,
                                                 QInit *context, QErrReport **slot);
/* A set of count empty signatures (zero means) of bands bands each, 0 to 10000. */
ORVIX_API QSignatureSet *qsig_SignatureArrayCreate(int attribute, int count, int bands, QErrReport **slot);
/* Deep copy of from into the record to (whose old content is released). */
ORVIX_API void qsig_SignatureCopy(const QSignature *from, QSignature *to, QErrReport **slot);
ORVIX_API void qsig_SignatureArrayDelete(QSignatureSet *set, QErrReport **slot);
ORVIX_API QSignatureSet *qsig_SignatureArrayCopy(const QSignatureSet *set, QErrReport **slot);
/* Writes the native text format; 0 on success. A set that could not be read back
 * (non-finite values, duplicate band names, sizes that differ) is refused before
 * the file is opened. */
ORVIX_API int qsig_SignatureArrayWrite(const QSignatureSet *set, const char *fileName, QErrReport **slot);
/* Writes a GRASS GIS signature file of version 1 in the layout i.gensig writes
 * (6 significant digits); 0 on success. Blanks in band names become '_'. Refused
 * like qsig_SignatureArrayWrite, and when a signature has no covariance. */
ORVIX_API int qsig_SignatureArrayWriteGrass(const QSignatureSet *set, const char *fileName, QErrReport **slot);
/* Recomputes inverseCovariance from covariance now (NULL when not positive definite). */
ORVIX_API void qsig_SignatureComputeInverse(QSignature *signature);
/* Drops the inverse; qsig_SignatureInverse computes it from covariance when first
 * asked (the readers leave every inverse a file does not hold so). */
ORVIX_API void qsig_SignatureDeferInverse(QSignature *signature);
/* The inverse covariance, or NULL when the signature has none (no covariance, one
 * that is not positive definite, or none given). A pending inverse is computed
 * here, once, and kept in the record: the record changes although it is passed
 * as const, the inverse being a cache of the covariance. Not to be called from
 * two threads for a pending signature; qsig_SignatureArrayComputeInverses
 * settles a whole set before its signatures are shared. */
ORVIX_API const QBaseData *qsig_SignatureInverse(const QSignature *signature);
/* Called with the pending inverses computed so far and their total. */
typedef void (*QProgressFunction)(int64_t done, int64_t total, void *data);
/* Settles every pending inverse of set, in set order, telling progress (when not
 * NULL) before the first and after each; the index of the first signature
 * without an inverse, or -1 when every one has one. */
ORVIX_API int qsig_SignatureArrayComputeInverses(const QSignatureSet *set, QProgressFunction progress, void *data);
ORVIX_API QSignature *qsig_SignatureAt(const QSignatureSet *set, int index); /* NULL out of range */

/* Divergence of two Gaussian classes. */
typedef struct QSeparabilityTemp QSeparabilityTemp;
ORVIX_API QSeparabilityTemp *qsig_SeparabilityTempCreate(int bands, QErrReport **slot);
/* NaN when an inverse is absent or a size does not match. Reports nothing. */
ORVIX_API double qsig_SeparabilityCalculatePair_Div(QSeparabilityTemp *temp, const QBaseData *covA,
                                                    const QBaseData *invA, const QBaseData *covB,
                                                    const QBaseData *invB, const QBaseData *meanA,
                                                    const QBaseData *meanB, QErrReport **slot);
ORVIX_API void qsig_SeparabilityTempFree(QSeparabilityTemp *temp);

#ifdef __cplusplus
}
#endif

#include "orvix_ant.h"

#endif
