// Title measurement through the toolkit's string extents.
//
// Measuring is most of the cost of a rebuild: every node is measured at each
// flattening and layout, and the toolkit shapes the text each time. The
// extents of a text depend only on the text and the font, so they are kept
// per font name and text; titles are still asked of the client every time.
#include "nodetree/measure.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct FontExtents {
    std::string fontName;
    std::unordered_map<std::string, NodeSize, TextHash, std::equal_to<>> sizes;
};

// Bounded so that a client renaming its nodes forever cannot grow it without end.
constexpr size_t MaxCachedTexts = 200000;
std::vector<FontExtents> extentCache;

FontExtents &ExtentsOfFont(const char *fontName)
{
    std::string_view name = fontName != nullptr ? fontName : "";
    for (FontExtents &font : extentCache)
        if (font.fontName == name) return font;
    extentCache.push_back({std::string(name), {}});
    return extentCache.back();
}

NodeSize AskToolkit(NodeTreeView *view, const char *text)
{
    QErrReport *error = nullptr;
    qgui_CanvasContextSetFont(view->offscreenContext, view->fontName, &error);
    qgui_CanvasContextSetJustification(view->offscreenContext, 0, &error);
    int left = 0, right = 0, top = 0, bottom = 0;
    qgui_CanvasContextGetStringExtents(view->offscreenContext, text, &left, &right, &top, &bottom, &error);
    bool failed = error != nullptr;
    qerr_DeleteErrorReportEx(&error);
    return failed ? NodeSize{-1, -1} : NodeSize{right - left, bottom - top};
}

}  // namespace

NodeSize MeasureTitle(NodeTreeView *view, const char *text)
{
    if (text == nullptr) text = "";
    FontExtents &font = ExtentsOfFont(view->fontName);
    auto known = font.sizes.find(std::string_view(text));
    if (known != font.sizes.end()) return known->second;
    NodeSize size = AskToolkit(view, text);
    if (size.width < 0) return {0, 0};  // not kept: the toolkit could not measure
    if (font.sizes.size() >= MaxCachedTexts) font.sizes.clear();
    font.sizes.emplace(text, size);
    return size;
}
