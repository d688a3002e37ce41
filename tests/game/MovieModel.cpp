#include "tests/game/MovieModel.h"

#include <sstream>

namespace game::testing {

const MovieModel::Placement* MovieModel::Timeline::at(int frame, const std::string& name) const
{
    const Placement* found = nullptr;
    for (const Placement& p : placements) {
        if (p.frame > frame)
            break;
        if (p.name == name)
            found = &p;
    }
    if (!found)
        return nullptr;
    for (const auto& [removedAt, depth] : removals)
        if (depth == found->depth && removedAt > found->frame && removedAt <= frame)
            return nullptr;
    return found;
}

const MovieModel::Timeline* MovieModel::classTimeline(const std::string& className) const
{
    const auto link = classes.find(className);
    if (link == classes.end())
        return nullptr;
    const auto sprite = sprites.find(link->second);
    return sprite == sprites.end() ? nullptr : &sprite->second;
}

bool MovieModel::parse(const std::string& report, MovieModel& model)
{
    std::istringstream lines(report);
    std::string line;
    Timeline* timeline = &model.main;
    int tagCode = 0;
    while (std::getline(lines, line)) {
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        std::istringstream words(line.substr(indent));
        std::string word;
        words >> word;
        if (indent == 0 && word == "header") {
            model.header = line;
            continue;
        }
        if (indent == 0 && word == "character") {
            int id = 0;
            std::string kind;
            words >> id >> kind;
            model.kinds[id] = kind;
            timeline = kind == "sprite" ? &model.sprites[id] : &model.main;
            continue;
        }
        // A top-level tag line closes a sprite's body.
        if (indent == 0 && word == "tag") {
            timeline = &model.main;
            words >> tagCode;
            continue;
        }
        if (word == "tag") {
            words >> tagCode;
            continue;
        }
        if (word == "frames") {
            words >> timeline->frames;
        } else if (word == "frame") {
            ++timeline->shown;
        } else if (word == "place") {
            Placement p;
            p.frame = timeline->shown + 1;
            std::string key;
            while (words >> key) {
                if (key == "depth")
                    words >> p.depth;
                else if (key == "character")
                    words >> p.character;
                else if (key == "name") {
                    words >> p.name;
                    p.name = p.name.substr(1, p.name.size() - 2);
                }
            }
            timeline->placements.push_back(p);
        } else if (word == "remove") {
            int depth = 0;
            words >> depth;
            timeline->removals.push_back({timeline->shown + 1, depth});
        } else if (word == "label" && tagCode == 86) {
            int frame = 0;
            std::string name;
            words >> frame >> name;
            model.sceneLabels[frame + 1] = name;
        } else if (word == "label") {
            int frame = 0;
            std::string name;
            words >> frame >> name;
            timeline->labels[frame + 1] = name;
        } else if (word == "scene") {
            std::string rest;
            std::getline(words, rest);
            model.scenes.push_back(rest.substr(1));
        } else if (word == "symbol") {
            int id = 0;
            std::string name;
            words >> id >> name;
            model.classes[name.substr(1, name.size() - 2)] = id;
        } else if (word == "attributes") {
            words >> model.attributes;
        } else if (word == "flags" && tagCode == 82) {
            model.blockTag = line.substr(indent);
        } else if (word == "block") {
            int length = 0;
            words >> length >> model.blockHex;
        }
    }
    model.main.frames = model.main.shown;
    return !model.header.empty() && model.main.frames > 0;
}

} // namespace game::testing
