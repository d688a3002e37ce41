#include "tools/moviewriter/MovieDescription.h"

#include "tools/moviewriter/DescriptionError.h"
#include "tools/moviewriter/TagBody.h"

namespace tools {

bool MovieDescription::assetCommand(const std::string& command, DescriptionLine& words)
{
    if (command == "export") {
        const uint16_t id = symbol(words.word("character"));
        definition(56, TagBody().u16(1).u16(id).string(words.word("export name")));
    } else if (command == "import") {
        // import URL SYMBOL NAME: the character exported as NAME by the movie at URL gets a local id.
        const std::string url = words.word("url");
        const uint16_t id = defineSymbol(words.word("symbol"));
        const std::string name = words.word("export name");
        TagBody body;
        body.string(url);
        if (movie_.version() >= 8)
            body.u8(1).u8(0);
        body.u16(1).u16(id).string(name);
        definition(movie_.version() >= 8 ? 71 : 57, body);
    } else if (command == "symbol") {
        const uint16_t id = symbol(words.word("character"));
        control(76, TagBody().u16(1).u16(id).string(words.word("class name")));
    } else if (command == "binary") {
        const uint16_t id = defineSymbol(words.word("symbol"));
        const std::vector<uint8_t> data = words.accept("file") ? readAsset(words.word("file")) : words.hexBytes();
        definition(87, TagBody().u16(id).u32(0).bytes(data));
    } else if (command == "abc") {
        // abc [lazy] [name NAME] file PATH | HEX: a compiled-block stub (or any block) as DoABC2, or as
        // DoABC when neither a name nor a flag is given.
        const bool lazy = words.accept("lazy");
        std::string name;
        const bool named = words.accept("name");
        if (named)
            name = words.word("block name");
        const std::vector<uint8_t> block = words.accept("file") ? readAsset(words.word("file")) : words.hexBytes();
        if (lazy || named)
            control(82, TagBody().u32(lazy ? 1 : 0).string(name).bytes(block));
        else
            control(72, TagBody().bytes(block));
    } else if (command == "jpegtables") {
        definition(8, TagBody().bytes(words.accept("file") ? readAsset(words.word("file")) : words.hexBytes()));
    } else if (command == "tag") {
        // tag CODE [long] HEX...: any bytes under any code, for deliberately malformed content.
        const int code = int(words.integer("tag code", 0, 1023));
        const bool longForm = words.accept("long");
        timeline().tag(code, words.hexBytes(), longForm);
        wroteSomething_ = true;
    } else {
        return false;
    }
    return true;
}

} // namespace tools
