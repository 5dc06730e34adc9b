// The distance axis. Ticks are placed with the formula that places the
// merges (the pixel of a distance d is scale * d + offset, truncated), so a
// merge drawn at a tick's x has the tick's height, as the read-out says.
#include "tool/axis.h"

#include <cmath>
#include <cstdio>

#include "tool/choices.h"
#include "tool/cut.h"
#include "tool/dendrogram.h"

namespace {

// 1, 2 or 5 times a power of ten, the smallest not below raw.
double NiceStep(double raw)
{
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double fraction = raw / magnitude;
    double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * magnitude;
}

const char *Label(const ChoiceKind &kind, int32_t code)
{
    const Choice *row = ChoiceOfCode(kind, code);
    return row ? row->label : "";
}

}  // namespace

std::vector<double> NiceTicks(double lo, double hi, double pixels, double pixelsPerTick)
{
    std::vector<double> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) || !(pixels > 0.0)) return ticks;
    double wanted = std::fmin(std::fmax(pixels / pixelsPerTick, 1.0), kMaxAxisTicks / 2.0);
    double step = NiceStep((hi - lo) / wanted);
    // Whole multiples of the step, so that 0.1 * 3 prints as 0.3.
    double first = std::ceil(lo / step - 1e-9), last = std::floor(hi / step + 1e-9);
    for (double k = first; k <= last && ticks.size() < (size_t)kMaxAxisTicks; ++k) ticks.push_back(k * step);
    return ticks;
}

void FormatTick(double value, double step, char *text, size_t capacity)
{
    if (std::fabs(value) < step * 1e-9) value = 0.0;  // no "-0"
    int decimals = step >= 1.0 ? 0 : (int)std::ceil(-std::log10(step) - 1e-9);
    if (step >= 1e7 || decimals > 9)
        std::snprintf(text, capacity, "%g", value);
    else
        std::snprintf(text, capacity, "%.*f", decimals, value);
}

void BuildAxis(ToolState *tool)
{
    ToolAxis &a = tool->axis;
    a.axis = NodeTreeAxis{0, a.tickX, a.labels, 0, 0, a.caption};
    std::snprintf(a.caption, sizeof a.caption, "%s, %s", Label(measureChoices, tool->measure),
                  Label(linkageChoices, tool->linkage));
    if (tool->xScale == 0.0 || !tool->root) return;
    double lo = AxisOrigin(tool), hi = tool->maxMergeDistance;
    std::vector<double> ticks = NiceTicks(lo, hi, tool->xScale * (hi - lo), 90.0);
    double step = ticks.size() > 1 ? ticks[1] - ticks[0] : (hi - lo);
    for (size_t i = 0; i < ticks.size(); ++i) {
        a.tickValue[i] = ticks[i];
        a.tickX[i] = (int32_t)(tool->xScale * ticks[i] + tool->xOffset);
        FormatTick(ticks[i], step, a.labelText[i], sizeof a.labelText[i]);
        a.labels[i] = a.labelText[i];
    }
    a.axis.tickCount = (int32_t)ticks.size();
    a.axis.lineFrom = (int32_t)(tool->xScale * lo + tool->xOffset);
    a.axis.lineTo = (int32_t)(tool->xScale * hi + tool->xOffset);
}

const NodeTreeAxis *GetAxis(void *data)
{
    auto *tool = static_cast<ToolState *>(data);
    return (tool && tool->xScale != 0.0 && tool->root) ? &tool->axis.axis : nullptr;
}

int GetCutPosition(void *data)
{
    auto *tool = static_cast<ToolState *>(data);
    return tool ? tool->cutX : -1;
}

void CutMoveCallback(QguiPart *, int x, int, void *data)
{
    auto *tool = static_cast<ToolState *>(data);
    if (!tool || tool->xScale == 0.0) return;
    tool->cutKind = CutAtHeight;
    tool->cutHeight = DistanceAtX(tool, x);
    ShowCut(tool);
}
