#pragma once

#include <cstdint>

namespace text {

class ContentElementView;
class TextLineObject;
class TextScriptHost;

// A part of a line over which mouse events reach a content element's event mirror; regions of one
// element chain across lines.
struct TextLineMirrorRegion
{
    struct Bounds
    {
        double left, top, right, bottom; // pixels, y downwards
        bool contains(double x, double y) const { return x >= left && y >= top && x < right && y < bottom; }
    };

    TextLineObject* textLine = nullptr;
    TextLineMirrorRegion* nextRegion = nullptr;
    TextLineMirrorRegion* previousRegion = nullptr;
    void* mirror = nullptr;
    ContentElementView* element = nullptr;
    Bounds bounds{};
    bool over = false;

    // The element while the line is valid; otherwise null when lenient, else IllegalOperationError 2160.
    ContentElementView* elementChecked(bool lenient, TextScriptHost& host) const;
};

} // namespace text
