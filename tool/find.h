// Finding one's way in the window: Edit > Find... (a search line over the
// leaf titles) and the drawing width that fits the detail view.
#ifndef SIGARBOR_TOOL_FIND_H
#define SIGARBOR_TOOL_FIND_H

#include "orvui.h"

// "findleaf": shows the frame's search line, completing from the leaves'
// titles. Each Return goes to the next leaf whose title contains the text;
// a text no leaf has is said on the message line.
int FindLeafCommand(void *first, void *context, int argc, char **argv);
// "fitdrawingwidth": the whole drawing width in the detail view.
int FitDrawingWidthCommand(void *first, void *context, int argc, char **argv);

#endif
