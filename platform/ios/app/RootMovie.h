#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace display {
class ScriptPlayer;
}
namespace player {
class CorePlayer;
}

namespace platform {

// The root movie of the player's level 0, from a file's bytes.
class RootMovie
{
public:
    // The whole file; false with a one-line reason.
    static bool read(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
    // Feeds the bytes to the player's level 0, in the chunks a file stream delivers; the movie's
    // URL is the given one, else the "app:" URL of the file's name. Null with the reason when they are not a
    // well-formed movie, or are cut short of the header's length unless cut movies are played
    // (as far as their data goes).
    static display::ScriptPlayer* load(player::CorePlayer& player, const std::vector<uint8_t>& bytes, const std::string& path,
                                       std::string& error, const std::string& url = std::string(), bool playCut = false);
    // How many bytes of the length its header gives the movie's data lacks; 0 for a whole movie.
    static int64_t missingBytes(const display::ScriptPlayer& root);
};

} // namespace platform
