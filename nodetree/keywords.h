// The keyword vocabulary between a NodeTree part and its client: one row a
// keyword, carrying the view field it sets and how, so that storing a value
// is the same few lines for every keyword.
#ifndef SIGARBOR_NODETREE_KEYWORDS_H
#define SIGARBOR_NODETREE_KEYWORDS_H

#include <cstddef>

#include "nodetree/view.h"

// What a keyword does to the relayout and redraw flags of a parameter list.
enum KeywordFlag : int8_t { FlagClears = 0, FlagSets = 1, FlagKeeps = -1 };

// How a keyword's value reaches its field.
enum KeywordFieldKind : int8_t {
    FieldNone = 0,     // accepted without effect
    FieldPointer = 1,  // a callback, a part or the client's data: the word as a pointer
    FieldInteger = 2,  // a 32-bit integer: the word truncated
};

struct KeywordEntry {
    const char *text;
    size_t offset;  // of the field in NodeTreeView
    KeywordFieldKind kind;
    KeywordFlag relayout;
    KeywordFlag redraw;
    // Run after a parameter list stored the value; a keyword with one is
    // ignored in the creation list, which only stores values.
    void (*applied)(NodeTreeView *view, QguiWord value);
    QSymbol symbol;  // host identifier of text; 0 until interned
};

// Interns the keyword texts once per process; retried at the next creation
// while the colour service fails to start.
void InternKeywords();
// The row of a keyword text, null for null text or no keyword.
const KeywordEntry *LookupKeyword(const char *text);
// Stores value in the view field of the row.
void StoreKeywordValue(NodeTreeView *view, const KeywordEntry &entry, QguiWord value);

// The vector-graphics colour service kept by the keyword interning (null
// until a NodeTree part has been created once); the annotation export hands
// it to the layer.
QVgr *InternedVectorGraphics();

#endif
