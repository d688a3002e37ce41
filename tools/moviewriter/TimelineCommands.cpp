#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/ClipEventNames.h"
#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/FilterRecords.h"
#include "tools/moviewriter/TagBody.h"

#include <iterator>

namespace tools {

namespace {

constexpr const char* blendModes[] = {"normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                      "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"};

constexpr int32_t maxTwips = DescriptionLine::maxTwips;

} // namespace

bool MovieDescription::timelineCommand(const std::string& command, DescriptionLine& words)
{
    if (command == "showframe") {
        streamBlockForFrame();
        control(1, TagBody());
    } else if (command == "label") {
        const std::string name = words.word("label");
        TagBody body;
        body.string(name);
        if (words.accept("anchor"))
            body.u8(1);
        control(43, body);
    } else if (command == "scene" || command == "scenelabel") {
        if (!sprites_.empty())
            throw DescriptionError("scenes belong to the movie's timeline");
        const uint32_t frame = uint32_t(words.integer("frame", 0, 0xFFFFFFFFll));
        (command == "scene" ? scenes_ : sceneLabels_).push_back({frame, words.word("name")});
        wroteSomething_ = true;
    } else if (command == "sprite") {
        const uint16_t id = defineSymbol(words.word("sprite"));
        sprites_.push_back(std::make_unique<MovieWriter>());
        spriteIds_.push_back(id);
        if (words.accept("frames"))
            sprites_.back()->setFrameCount(uint16_t(words.integer("frame count", 0, 65535)));
    } else if (command == "place") {
        place(words, 0);
    } else if (command == "modify") {
        place(words, 1);
    } else if (command == "replace") {
        place(words, 2);
    } else if (command == "place1") {
        TagBody body;
        body.u16(symbol(words.word("character"))).u16(uint32_t(words.integer("depth", 0, 65535)));
        body.matrix(words.accept("matrix") ? words.matrix() : Matrix());
        if (words.accept("cxform"))
            body.colorTransform(words.colorTransform(), false);
        control(4, body);
    } else if (command == "remove") {
        control(28, TagBody().u16(uint32_t(words.integer("depth", 0, 65535))));
    } else if (command == "remove1") {
        const uint16_t id = symbol(words.word("character"));
        control(5, TagBody().u16(id).u16(uint32_t(words.integer("depth", 0, 65535))));
    } else if (command == "doaction") {
        control(12, TagBody().bytes(words.hexBytes()));
    } else if (command == "initaction") {
        const uint16_t id = symbol(words.word("sprite"));
        control(59, TagBody().u16(id).bytes(words.hexBytes()));
    } else {
        return false;
    }
    return true;
}

// PlaceObject2, 3 or 4: `mode` 0 places a character, 1 modifies the object at the depth, 2 replaces
// its character. The form is the smallest that holds the fields unless "form" names one.
void MovieDescription::place(DescriptionLine& words, int mode)
{
    uint32_t flags = mode ? 0x01 : 0;
    int32_t character = -1;
    if (mode != 1) {
        const std::string name = words.word("character");
        if (name != "-") {
            character = symbol(name);
            flags |= 0x02;
        }
    }
    const uint32_t depth = uint32_t(words.integer("depth", 0, 65535));
    Matrix matrix;
    ColorTransform cx;
    uint32_t ratio = 0, clipDepth = 0, blend = 0, cache = 0, visible = 0, background = 0;
    std::string name, className;
    std::vector<uint8_t> filters, metadata;
    uint32_t namedFilters = 0;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> clipActions;
    int form = 0;
    while (!words.atEnd()) {
        const std::string option = words.word("option");
        if (option == "matrix") {
            matrix = words.matrix();
            flags |= 0x04;
        } else if (option == "at") {
            matrix.tx = int32_t(words.integer("x", -maxTwips, maxTwips));
            matrix.ty = int32_t(words.integer("y", -maxTwips, maxTwips));
            flags |= 0x04;
        } else if (option == "cxform") {
            cx = words.colorTransform();
            flags |= 0x08;
        } else if (option == "ratio") {
            ratio = uint32_t(words.integer("ratio", 0, 65535));
            flags |= 0x10;
        } else if (option == "name") {
            name = words.word("name");
            flags |= 0x20;
        } else if (option == "clipdepth") {
            clipDepth = uint32_t(words.integer("clip depth", 0, 65535));
            flags |= 0x40;
        } else if (option == "clipaction") {
            // Events by number (a key press's code then leads the actions) or by name with "key N".
            const std::string eventWord = words.word("clip events");
            const bool named = !eventWord.empty() && (eventWord[0] < '0' || eventWord[0] > '9');
            const uint32_t events = named ? ClipEventNames::parse(eventWord)
                                          : uint32_t(DescriptionLine::parseInteger(eventWord, "clip events", 1, 0xFFFFFFFFll));
            std::vector<uint8_t> actions;
            if (named && (events & ClipEventNames::keyPress)) {
                if (!words.accept("key"))
                    throw DescriptionError("a key-press clip action names its \"key\"");
                actions.push_back(uint8_t(words.integer("key code", 0, 255)));
            }
            const std::vector<uint8_t> code = words.hexWord("clip actions");
            actions.insert(actions.end(), code.begin(), code.end());
            if (movie_.version() < 6 && events > 0xFFFF)
                throw DescriptionError("clip events past dragOut need version 6");
            clipActions.emplace_back(events, actions);
            flags |= 0x80;
        } else if (option == "filters") {
            if (namedFilters)
                throw DescriptionError("a filter list is given by hex or by \"filter\", not both");
            filters = words.hexWord("filter list");
            flags |= 0x100;
        } else if (option == "filter") {
            if ((flags & 0x100) && !namedFilters)
                throw DescriptionError("a filter list is given by hex or by \"filter\", not both");
            if (namedFilters == 255)
                throw DescriptionError("a filter list holds at most 255 filters");
            TagBody record;
            FilterRecords::write(words, record);
            filters.insert(filters.end(), record.data().begin(), record.data().end());
            ++namedFilters;
            flags |= 0x100;
        } else if (option == "blend") {
            const std::string mode = words.word("blend mode");
            blend = 0;
            for (uint32_t i = 0; i < std::size(blendModes); ++i)
                blend = mode == blendModes[i] ? i + 1 : blend;
            if (!blend)
                blend = uint32_t(DescriptionLine::parseInteger(mode, "blend mode", 0, 255));
            flags |= 0x200;
        } else if (option == "cache") {
            cache = uint32_t(words.integer("cache as bitmap", 0, 255));
            flags |= 0x400;
        } else if (option == "class") {
            className = words.word("class name");
            flags |= 0x800;
        } else if (option == "image") {
            flags |= 0x1000;
        } else if (option == "visible") {
            visible = uint32_t(words.integer("visible", 0, 255));
            flags |= 0x2000;
        } else if (option == "opaque") {
            background = words.color("opaque background");
            flags |= 0x4000;
        } else if (option == "metadata") {
            metadata = words.hexWord("metadata");
        } else if (option == "form") {
            form = int(words.integer("form", 2, 4));
        } else {
            throw DescriptionError("unknown placement option \"" + option + "\"");
        }
    }
    const int needed = !metadata.empty() ? 4 : (flags & 0xFF00) ? 3 : 2;
    if (form && form < needed)
        throw DescriptionError("the placement's fields need form " + std::to_string(needed));
    form = form ? form : needed;
    TagBody body;
    body.u8(flags);
    if (form >= 3)
        body.u8(flags >> 8);
    body.u16(depth);
    if (flags & 0x800)
        body.string(className);
    if (character >= 0)
        body.u16(uint32_t(character));
    if (flags & 0x04)
        body.matrix(matrix);
    if (flags & 0x08)
        body.colorTransform(cx, true);
    if (flags & 0x10)
        body.u16(ratio);
    if (flags & 0x20)
        body.string(name);
    if (flags & 0x40)
        body.u16(clipDepth);
    if (namedFilters)
        body.u8(namedFilters);
    if (flags & 0x100)
        body.bytes(filters);
    if (flags & 0x200)
        body.u8(blend);
    if (flags & 0x400)
        body.u8(cache);
    if (flags & 0x2000)
        body.u8(visible);
    if (flags & 0x4000)
        body.color(background, true);
    if (flags & 0x80) {
        // Event flags are 32 bits wide from version 6 on; a key-press event's first action byte is its key code.
        const bool wide = movie_.version() >= 6;
        uint32_t all = 0;
        for (const auto& action : clipActions)
            all |= action.first;
        auto eventFlags = [&](uint32_t value) { wide ? body.u32(value) : body.u16(value); };
        body.u16(0);
        eventFlags(all);
        for (const auto& [events, actions] : clipActions) {
            eventFlags(events);
            body.u32(uint32_t(actions.size())).bytes(actions);
        }
        eventFlags(0);
    }
    body.bytes(metadata);
    control(form == 2 ? 26 : form == 3 ? 70 : 94, body);
}

void MovieDescription::endSprite()
{
    checkStreamsEnded(*sprites_.back());
    std::unique_ptr<MovieWriter> sprite = std::move(sprites_.back());
    sprites_.pop_back();
    const uint16_t id = spriteIds_.back();
    spriteIds_.pop_back();
    sprite->end();
    TagBody body;
    body.u16(id).u16(sprite->frameCount().value_or(sprite->showFrameCount())).bytes(sprite->tagBytes());
    definition(39, body);
}

} // namespace tools
