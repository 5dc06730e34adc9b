// Set-up shared by the editor's tests.
#include "editor_fixture.h"

#include "platform/orvui/orvui_testing.h"

std::vector<QguiFrame *> DisplayedFrames()
{
    // The call is told there is room for 64 frames; only the first count entries are copied out.
    QguiFrame *frames[64];
    int count = qgut_DisplayedFrames(frames, 64);
    return std::vector<QguiFrame *>(frames, frames + count);
}

QguiCanvas *FrameCanvas(QguiFrame *frame, const char *partName)
{
    // An unknown part name gives null here and never reaches qgut_PartCanvas.
    QguiPart *part = qgui_FrameFindPart(frame, partName);
    return part ? qgut_PartCanvas(part) : nullptr;
}

int CountPixels(QguiCanvas *canvas, unsigned colour)
{
    int width = 0, height = 0;
    qgui_CanvasGetDimensions(canvas, &width, &height, nullptr);
    int count = 0;
    // The mask drops the alpha byte before the comparison.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((qgut_CanvasPixel(canvas, x, y) & 0xffffff) == colour) ++count;
    return count;
}
