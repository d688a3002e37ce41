#include "player/core/script/PlayerErrorTexts.h"
#include "tools/qgalc/QgalCommand.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The messages are the player's, as script code would see them.
    auto message = [](int32_t id, const std::vector<std::string>& given) {
        const std::string* filled[8] = {};
        for (size_t i = 0; i < given.size() && i < 8; ++i)
            filled[i] = &given[i];
        const char* text = player::playerErrorText(id, 0);
        return player::fillErrorPlaceholders(text ? text : "", filled, int32_t(std::min<size_t>(given.size(), 8)));
    };
    std::string out;
    const int status = qgalc::runCommand(arguments, message, out);
    std::fwrite(out.data(), 1, out.size(), status == 2 ? stderr : stdout);
    return status;
}
