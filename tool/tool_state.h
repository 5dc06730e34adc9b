// The records of the dendrogram tool: one ToolState per tool window and the
// ClusterNode records of its dendrogram. Plain structs; every field is
// written by the functions of tool/ only.
#ifndef SIGARBOR_TOOL_STATE_H
#define SIGARBOR_TOOL_STATE_H

#include <cstdint>

#include "nodetree/axis.h"
#include "orvix.h"
#include "orvui.h"

struct ToolState;
struct ClusterNode;
struct MergeRecord;

// What the tree is cut at: nothing, a height on the distance axis, or a
// number of clusters.
enum CutKind : int32_t { CutNone = 0, CutAtHeight = 1, CutIntoClusters = 2 };

// Host callbacks registered through qden_SetSelectionCallback and
// qden_SetDestroyCallback; their results are ignored.
typedef void (*ToolSelectionCallback)(QSelection *selection, void *data);
typedef void (*ToolDestroyCallback)(ToolState *tool, void *data);

// The distance axis as the detail view draws it: ticks at round values
// between the axis origin and the largest merge, and the caption naming the
// measure and the linkage. Rebuilt with every scaling; axis points into the
// arrays beside it.
constexpr int kMaxAxisTicks = 256;
struct ToolAxis {
    NodeTreeAxis axis;
    int32_t tickX[kMaxAxisTicks];
    double tickValue[kMaxAxisTicks];
    char labelText[kMaxAxisTicks][24];
    const char *labels[kMaxAxisTicks];
    char caption[128];
};

// One tool instance. Allocated by ToolInit from the host heap, freed by
// DestroyTool; it owns script, faceColour, signatureFileName, signatureSet,
// root (the whole tree), selection, merges and distanceMatrix.
struct ToolState {
    QguiScript *script;              // parsed window script; also where "popupmenu" lives
    QColour *faceColour;             // face colour of every node; never changes
    char *signatureFileName;         // file last opened by "opensignaturefile", or NULL
    QSignatureSet *signatureSet;     // the tool's own copy of the signatures, or NULL
    int32_t measure;                 // a MeasureCode
    int32_t linkage;                 // a LinkageCode
    ClusterNode *root;               // current dendrogram, or NULL
    int32_t labelWidth;              // widest leaf title, pixels
    QguiFrame *frame;                // "dendogramframe", NULL when the script lacks it
    QguiPart *overviewPart;          // "overviewarea"
    QguiPart *detailPart;            // "fullviewarea"
    int32_t drawingWidth;            // whole drawing width, pixels
    double xScale;                   // pixels per distance unit; 0 = no scale
    double xOffset;                  // pixel position of distance 0
    double minMergeDistance;         // smallest non-zero finite merge distance
    double maxMergeDistance;         // largest finite merge distance
    int32_t originAtMinimum;         // 1: the axis starts at minMergeDistance
    int32_t margin;                  // horizontal margin, pixels
    QSelection *selection;           // the tool's copy of the host selection, or NULL
    ToolSelectionCallback selectionCallback;
    void *selectionCallbackData;
    ToolDestroyCallback destroyCallback;
    void *destroyCallbackData;
    MergeRecord *merges;             // the clustering behind root (count - 1 records), host heap, or NULL
    int32_t leafCount;               // signatures the merges join
    CutKind cutKind;
    double cutHeight;                // CutAtHeight: distance of the cut
    int32_t cutCount;                // CutIntoClusters: clusters asked for
    int32_t clusterCount;            // clusters at the current cut; 0 without one
    int32_t cutX;                    // pixel position of the cut line; -1 without a cut
    int32_t classColours;            // 1: leaf faces show the signatures' own colours
    ToolAxis axis;                   // what "getaxis" answers; tickCount 0 without a scale
    int32_t fitWidthPending;         // 1: the first tree drawn fits its width to the detail view
    int32_t ownFile;                 // 1: shows a file opened in the tool, not the host's set, so
                                     // selections are not exchanged with the host
    char shownName[256];             // name part of the file the title names, "" for none
    int32_t titleNumber;             // 1, or 2, 3, ... when other tools show the same file
    ToolState *nextLiveTool;         // the process's live tools, for distinct titles
    // The unclustered matrix of the signatures under matrixMeasure, kept so
    // that a change of linkage clusters again without measuring again; host
    // heap, or NULL (none yet, or no room to keep it beside the clustering).
    double *distanceMatrix;
    int32_t matrixMeasure;
    int32_t keepsMatrix;             // 0: no later change is coming (SIGARBOR_KEEP_MATRIX=0, as render
                                     // sets it): the matrix is clustered in place and not kept
    uint32_t matrixRuns;             // distance matrices computed so far
    uint32_t clusteringRuns;         // clusterings run so far
    char *findText;                  // text of the last search for a leaf, host heap, or NULL
};

// One dendrogram node. The views see it only as an opaque node handle.
struct ClusterNode {
    ClusterNode *next;         // next sibling
    ClusterNode *previous;     // previous sibling
    ClusterNode *parent;
    ClusterNode *firstChild;   // NULL for leaves
    QSignature *signature;     // a leaf's signature (in owner->signatureSet); NULL for inner nodes
    double mergeDistance;      // 0.0 for leaves
    int32_t x;                 // horizontal position, pixels
    ToolState *owner;
    int32_t selected;          // non-zero when selected
    int32_t revealRequest;     // one-shot flag for getnodeposition; never set by the tool
    int32_t cluster;           // 1.. below the cut: the cluster all its leaves are in; 0 otherwise
};

#endif
