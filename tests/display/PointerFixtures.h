#pragma once

// Movies for pointer tests: a few shapes, buttons and a sprite, placed by the description each
// test adds, on a 200 x 200 pixel stage at 4 device units a pixel (one device unit is 5 twips).

#include "MovieFixtures.h"
#include "RecordingPlayer.h"

#include "display/ScriptObjectQueries.h"

#include <map>
#include <string>

namespace displaytest {

// Characters: box 1 (20 px square), big 2 (100 px), tiny 3 (4 px), push 4, wide 5, dot 6 (buttons
// of box, big and tiny in every state), holder 7 (a sprite holding a box), text 8 (edit text),
// nest 9 (a sprite holding a holder).
inline std::string pointerCharacters(int version, bool script3)
{
    auto square = [](const std::string& name, int side) {
        const std::string s = std::to_string(side);
        return "shape " + name + "\n  fill solid #ff0000\n  use fill0 1\n  move 0 0\n  line " + s + " 0\n  line 0 " + s +
               "\n  line -" + s + " 0\n  line 0 -" + s + "\nend\n";
    };
    std::string text = "version " + std::to_string(version) + "\nstage 200 200\n" + (script3 ? "attributes script3\n" : "");
    text += square("box", 400) + square("big", 2000) + square("tiny", 80);
    text += "button push version 2\n  state up,over,down,hit box 1\nend\n";
    text += "button wide version 2\n  state up,over,down,hit big 1\nend\n";
    text += "button dot version 2\n  state up,over,down,hit tiny 1\nend\n";
    text += "sprite holder\n  place box 1\n  showframe\nend\n";
    text += "edittext text bounds 0 400 0 400 height 240 text \"hi\"\n";
    text += "sprite nest\n  place holder 1\n  showframe\nend\n";
    return text;
}

// Script-side answers by object: flags, classes and hit areas; objects without an entry have the defaults.
struct FakeScriptQueries : display::ScriptObjectQueries {
    std::map<const display::SObject*, uint32_t> flags;
    std::map<const display::SObject*, uint32_t> clipEvents;
    std::map<const display::SObject*, bool> sprites;
    std::map<std::string, bool> properties;
    std::map<const display::SObject*, display::SObject*> hitTestStates;

    uint32_t interactiveFlags(const display::SObject& o) override
    {
        auto it = flags.find(&o);
        return it == flags.end() ? defaultFlags : it->second;
    }
    bool isSprite(const display::SObject& o) override { return sprites.count(&o) != 0; }
    bool isSimpleButton(const display::SObject&) override { return false; }
    display::SObject* hitArea(const display::SObject&) override { return nullptr; }
    display::SObject* hitTestState(const display::SObject& o) override
    {
        auto it = hitTestStates.find(&o);
        return it == hitTestStates.end() ? nullptr : it->second;
    }
    uint32_t clipEventFlags(const display::SObject& o) override
    {
        auto it = clipEvents.find(&o);
        return it == clipEvents.end() ? 0 : it->second;
    }
    bool legacyBoolProperty(const display::SObject& o, const char* name, bool fallback) override
    {
        auto it = properties.find(o.name + "." + name);
        return it == properties.end() ? fallback : it->second;
    }
};

struct PointerStage {
    RecordingPlayer player;
    ScriptPlayer movie {&player};
    FakeScriptQueries queries;
    // Stand-ins for script objects: only their addresses are used.
    char scriptObjects[16] = {};

    explicit PointerStage(const std::string& placements, int version = 10, bool script3 = false)
    {
        player.root = &movie;
        MovieWriter writer;
        auto compression = MovieWriter::Compression::None;
        std::string error;
        if (!tools::MovieScript::parse(pointerCharacters(version, script3) + placements + "showframe\n", writer, compression, error))
            throw std::logic_error(error);
        deliver(movie, writer.build(compression));
        player.tree.scriptQueries = &queries;
        list().layoutStage({0, 4000, 0, 4000}, {0, 200, 0, 200}, 2, display::DisplayList::ShowAll);
        list().calc();
    }
    display::DisplayList& list() { return player.tree.mainList(); }
    display::SObject* root() { return movie.displayObject(); }
    display::SObject* named(const std::string& name, display::SObject* under = nullptr)
    {
        for (display::SObject* child = (under ? under : root())->firstChild; child; child = child->nextSibling) {
            if (child->name == name)
                return child;
            if (display::SObject* found = named(name, child))
                return found;
        }
        return nullptr;
    }
    // Gives the object a script object with the given flags.
    void script(display::SObject* o, uint32_t flags = display::ScriptObjectQueries::defaultFlags)
    {
        static int next = 0;
        o->setScriptObject(reinterpret_cast<display::ScriptDisplayObject*>(&scriptObjects[next++ % 16]));
        queries.flags[o] = flags;
    }
    display::SObject* at(int x, int y) { return list().hitTestPointer({x, y}, 0); }
};

} // namespace displaytest
