#include "tools/moviewriter/ClipEventNames.h"

#include "tools/moviewriter/DescriptionError.h"

#include <iterator>

namespace tools {

namespace {

constexpr const char* kNames[] = {"load",     "enterFrame", "unload",   "mouseMove",      "mouseDown", "mouseUp", "keyDown",
                                  "keyUp",    "data",       "initialize", "press",        "release",   "releaseOutside",
                                  "rollOver", "rollOut",    "dragOver", "dragOut",        "keyPress",  "construct"};

} // namespace

uint32_t ClipEventNames::parse(const std::string& names)
{
    uint32_t events = 0;
    size_t at = 0;
    while (at <= names.size()) {
        const size_t comma = names.find(',', at);
        const std::string name = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        uint32_t bit = 0;
        for (size_t i = 0; i < std::size(kNames); ++i)
            bit = name == kNames[i] ? 1u << i : bit;
        if (!bit)
            throw DescriptionError("unknown clip event \"" + name + "\"");
        events |= bit;
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    return events;
}

std::string ClipEventNames::text(uint32_t events)
{
    if (!events || events >> std::size(kNames))
        return std::string();
    std::string text;
    for (size_t i = 0; i < std::size(kNames); ++i) {
        if (events & 1u << i)
            text += (text.empty() ? "" : ",") + std::string(kNames[i]);
    }
    return text;
}

} // namespace tools
