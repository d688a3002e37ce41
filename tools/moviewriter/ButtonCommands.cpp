#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

namespace tools {

// button NAME [version 1|2] [menu], then "state" and "action" lines and "end".
bool MovieDescription::buttonCommand(const std::string& command, DescriptionLine& words)
{
    if (command == "buttoncxform") {
        const uint16_t id = symbol(words.word("button"));
        definition(23, TagBody().u16(id).colorTransform(words.colorTransform(), false));
        return true;
    }
    if (command == "buttonsound") {
        // Sounds for the transitions to over-up, up-over, over-down and down-over; "-" for none.
        TagBody body;
        body.u16(symbol(words.word("button")));
        for (int i = 0; i < 4; ++i) {
            const std::string sound = words.word("sound");
            if (sound == "-") {
                body.u16(0);
            } else {
                body.u16(symbol(sound));
                soundInfo(words, body);
            }
        }
        definition(17, body);
        return true;
    }
    if (command != "button")
        return false;
    button_ = std::make_unique<Button>();
    button_->id = defineSymbol(words.word("button"));
    while (!words.atEnd()) {
        if (words.accept("version"))
            button_->version = int(words.integer("button version", 1, 2));
        else if (words.accept("menu"))
            button_->menu = true;
        else
            throw DescriptionError("unknown button option \"" + words.word("option") + "\"");
    }
    return true;
}

// state STATES CHARACTER DEPTH [matrix ...] [cxform ...] [blend N] [filters HEX]: STATES is a
// comma-separated list of up, over, down and hit.
// action [CONDITIONS] HEX...: the actions (button 1) or one condition record (button 2).
void MovieDescription::buttonLine(const std::string& command, DescriptionLine& words)
{
    Button& button = *button_;
    const bool second = button.version == 2;
    if (command == "end") {
        words.finish();
        TagBody body;
        body.u16(button.id);
        if (second)
            body.u8(button.menu ? 1 : 0).u16(button.actions.empty() ? 0 : uint32_t(2 + button.records.size() + 1));
        body.bytes(button.records).u8(0);
        if (second) {
            for (size_t i = 0; i < button.actions.size(); ++i) {
                const auto& [conditions, actions] = button.actions[i];
                const bool last = i + 1 == button.actions.size();
                body.u16(last ? 0 : uint32_t(4 + actions.size())).u16(conditions).bytes(actions);
            }
        } else {
            for (const auto& entry : button.actions)
                body.bytes(entry.second);
        }
        const int code = second ? 34 : 7;
        button_.reset();
        definition(code, body);
        return;
    }
    if (command == "state") {
        const std::string states = words.word("button states");
        uint32_t flags = 0;
        size_t start = 0;
        while (start <= states.size()) {
            size_t end = states.find(',', start);
            end = end == std::string::npos ? states.size() : end;
            const std::string state = states.substr(start, end - start);
            const uint32_t bit = state == "up" ? 1 : state == "over" ? 2 : state == "down" ? 4 : state == "hit" ? 8 : 0;
            if (!bit)
                throw DescriptionError("button state \"" + state + "\" is not up, over, down or hit");
            flags |= bit;
            start = end + 1;
        }
        const uint16_t character = symbol(words.word("character"));
        const uint32_t depth = uint32_t(words.integer("depth", 0, 65535));
        Matrix matrix;
        ColorTransform cx;
        std::vector<uint8_t> filters;
        int blend = -1;
        while (!words.atEnd()) {
            const std::string option = words.word("state option");
            if (option == "matrix")
                matrix = words.matrix();
            else if (option == "cxform" && second)
                cx = words.colorTransform();
            else if (option == "blend" && second)
                blend = int(words.integer("blend mode", 0, 255)), flags |= 0x20;
            else if (option == "filters" && second)
                filters = words.hexWord("filter list"), flags |= 0x10;
            else
                throw DescriptionError("button state option \"" + option + "\" is unknown or needs button version 2");
        }
        TagBody record;
        record.u8(flags).u16(character).u16(depth).matrix(matrix);
        if (second)
            record.colorTransform(cx, true);
        record.bytes(filters);
        if (blend >= 0)
            record.u8(uint32_t(blend));
        button.records.insert(button.records.end(), record.data().begin(), record.data().end());
    } else if (command == "action") {
        const uint32_t conditions = second ? uint32_t(words.integer("conditions", 0, 65535)) : 0;
        button.actions.emplace_back(conditions, words.hexBytes());
    } else {
        throw DescriptionError("unknown button line \"" + command + "\"");
    }
    words.finish();
}

} // namespace tools
