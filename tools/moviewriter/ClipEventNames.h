#pragma once

#include <cstdint>
#include <string>

namespace tools {

// Clip event bits by their names in the authoring language, for the writer and the inspector:
// load, enterFrame, unload, mouseMove, mouseDown, mouseUp, keyDown, keyUp, data, initialize,
// press, release, releaseOutside, rollOver, rollOut, dragOver, dragOut, keyPress, construct.
class ClipEventNames {
public:
    static constexpr uint32_t keyPress = 0x20000;

    // "load,enterFrame" as its bits; throws DescriptionError for an unknown name.
    static uint32_t parse(const std::string& names);
    // The bits as names joined by commas; empty when a bit has no name (or none is set).
    static std::string text(uint32_t events);
};

} // namespace tools
