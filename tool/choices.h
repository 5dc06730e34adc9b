// The choices a user makes in the window's menus and on the command line:
// distance measure, linkage and the origin of the distance axis. Each code
// has one row here: the keyword the window script's menus pass to their
// commands, the short names a user may type instead, and the label the
// menus show. The commands, every sub-command with its help text, the
// engine's dispatch and the tests read these rows; a test checks the window
// script's menus against them.
#ifndef SIGARBOR_TOOL_CHOICES_H
#define SIGARBOR_TOOL_CHOICES_H

#include <cstdint>

enum MeasureCode : int32_t {
    MEASURE_EUCLIDEAN = 0,
    MEASURE_NORMAL_MEAN = 1,
    MEASURE_SCALED_MEAN = 2,
    MEASURE_PROGRESSIVE = 3,
    MEASURE_DIVERGENCE = 4,
    MEASURE_SPECTRAL_ANGLE = 5,
    MEASURE_FIRST = MEASURE_EUCLIDEAN,
    MEASURE_LAST = MEASURE_SPECTRAL_ANGLE,
    MEASURE_COUNT = MEASURE_LAST + 1
};

// The Lance-Williams update rules of the agglomeration.
enum LinkageCode : int32_t {
    LINKAGE_SINGLE = 0,
    LINKAGE_COMPLETE = 1,
    LINKAGE_SIMPLE_AVERAGE = 2,  // McQuitty's weighted average
    LINKAGE_GROUP_AVERAGE = 3,
    LINKAGE_CENTROID = 4,
    LINKAGE_MEDIAN = 5,
    LINKAGE_WARD = 6,
    LINKAGE_FIRST = LINKAGE_SINGLE,
    LINKAGE_LAST = LINKAGE_WARD,
    LINKAGE_COUNT = LINKAGE_LAST + 1
};

enum OriginCode : int32_t {
    ORIGIN_ZERO = 0,
    ORIGIN_MINIMUM = 1,  // the axis starts at the smallest merge distance
    ORIGIN_FIRST = ORIGIN_ZERO,
    ORIGIN_LAST = ORIGIN_MINIMUM,
    ORIGIN_COUNT = ORIGIN_LAST + 1
};

struct Choice {
    int32_t code;
    const char *keyword;        // as the window script's menus pass it
    const char *shortNames[3];  // what a user may type instead; unused entries null
    const char *label;          // the menus' label
};

// One kind of choice: its rows in code order, row i holding code i.
struct ChoiceKind {
    const char *noun;  // "distance measure", "linkage", "origin"
    const Choice *rows;
    int32_t count;
    int32_t initial;  // the code the tool starts with
};

extern const ChoiceKind measureChoices;
extern const ChoiceKind linkageChoices;
extern const ChoiceKind originChoices;

// The row whose keyword or short name equals text; NULL for none or NULL text.
const Choice *FindChoice(const ChoiceKind &kind, const char *text);
// The row whose keyword equals text, as the window's commands take it.
const Choice *FindKeyword(const ChoiceKind &kind, const char *text);
// The row of a code; NULL outside first..last.
const Choice *ChoiceOfCode(const ChoiceKind &kind, int32_t code);

#endif
