#pragma once

#include "legacy/ScriptAtom.h"
#include "vm/core/Atom.h"

namespace legacy {
class LegacyContext;
}

namespace player {
class PlayerToplevel;
}

namespace api {

// The net stream engine takes its play options as a legacy object: NetStream's play2 and
// preloadEmbeddedData copy their script argument into one here.
class PlayOptions {
public:
    // Null and undefined give the legacy null, other values that are no objects the legacy
    // undefined; an object gives a new legacy object with its public variables and then its
    // dynamic properties, objects it refers to copied alike (cycles and sharing kept).
    static legacy::ScriptAtom toLegacyObject(player::PlayerToplevel* toplevel, vm::Atom value,
                                             legacy::LegacyContext& context);
};

} // namespace api
