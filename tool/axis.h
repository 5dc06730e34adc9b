// The distance axis of the detail view: round tick values on the tool's
// scale and the caption in the user's words.
#ifndef SIGARBOR_TOOL_AXIS_H
#define SIGARBOR_TOOL_AXIS_H

#include <vector>

#include "tool/tool_state.h"

// Tick values from lo to hi (both included when round) a step of 1, 2 or 5
// times a power of ten apart, the step chosen for about one tick per
// pixelsPerTick pixels of an axis pixels long; at most kMaxAxisTicks.
std::vector<double> NiceTicks(double lo, double hi, double pixels, double pixelsPerTick);
// The text of a tick value with as many decimals as the step needs.
void FormatTick(double value, double step, char *text, size_t capacity);
// Rebuilds tool->axis from the scale, the merge extremes, the measure and
// the linkage. Without a scale the axis has no ticks and "getaxis" answers null.
void BuildAxis(ToolState *tool);
// "getaxis": the tool's axis, or null without a scale.
const NodeTreeAxis *GetAxis(void *data);
// "getcutposition": the cut line's x, -1 without a cut.
int GetCutPosition(void *data);
// "cutmovecallback": the cut line dragged to world x becomes a cut at that height.
void CutMoveCallback(QguiPart *part, int x, int y, void *data);

#endif
