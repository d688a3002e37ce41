#pragma once

// The game's movie as its inspector report describes it: header, characters, timelines with their
// labels and named placements, class links and the block tag.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace game::testing {

struct MovieModel {
    struct Placement {
        int frame = 0;  // from 1
        int depth = 0;
        int character = 0;
        std::string name;
    };
    struct Timeline {
        int frames = 0;  // the sprite's frame count; the main timeline's ShowFrame tags
        int shown = 0;  // ShowFrame tags read so far
        std::map<int, std::string> labels;  // frame from 1 -> label
        std::vector<Placement> placements;
        std::vector<std::pair<int, int>> removals;  // frame, depth
        // The placement of the named instance present on a frame, or null.
        const Placement* at(int frame, const std::string& name) const;
    };

    std::string header;
    std::map<int, std::string> kinds;  // character id -> kind
    std::map<int, Timeline> sprites;
    Timeline main;
    std::map<std::string, int> classes;  // linked class name -> character id
    std::vector<std::string> scenes;
    std::map<int, std::string> sceneLabels;  // frame from 1 -> label
    std::string attributes;
    std::string blockTag;  // "flags F name N"
    std::string blockHex;

    // False when the report cannot be read.
    static bool parse(const std::string& report, MovieModel& model);
    // The timeline of a linked class, or null.
    const Timeline* classTimeline(const std::string& className) const;
};

} // namespace game::testing
