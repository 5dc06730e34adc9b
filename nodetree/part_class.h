// The NodeTree part class: the table a client installs into a host part.
#ifndef SIGARBOR_NODETREE_PART_CLASS_H
#define SIGARBOR_NODETREE_PART_CLASS_H

#include "orvui.h"

// The kind code the toolkit knows a NodeTree part by.
inline constexpr int32_t NodeTreePartKind = 16;

// Create, destroy, set parameters and move in slots 1, 2, 6, 12.
extern const QguiPartClass NodeTreePartClass;

#endif
