// The NodeTree part type as its clients see it: the class table to install
// into a part, the refresh entry points, the three exports and the
// navigation entries (fit, find). Everything
// else of the view is private to nodetree/.
#ifndef SIGARBOR_NODETREE_H
#define SIGARBOR_NODETREE_H

#include "nodetree/axis.h"
#include "nodetree/export.h"
#include "nodetree/navigation.h"
#include "nodetree/part_class.h"
#include "nodetree/refresh.h"

#endif
