#pragma once

// What the dispatchers of first-generation natives share: the runtime a call came from and the
// names they all use.
#include "legacy/LegacyContext.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"
#include "legacy/ScriptObject.h"
#include "legacy/StringRep16.h"
#include "player/core/LegacyRuntime.h"

namespace player {

using legacy::LegacyContext;
using legacy::LegacyNativeCall;
using legacy::ScriptAtom;
using legacy::ScriptObject;
using legacy::ScriptSlot;
using legacy::StringRep16;

// Natives are only ever called by the runtime, which passes itself as the call's player.
inline LegacyRuntime& nativeRuntime(LegacyNativeCall& call)
{
    return *static_cast<LegacyRuntime*>(call.player);
}

// Undefined and null: what a native treats as an argument not given.
inline bool isAbsent(ScriptAtom value)
{
    return value.kind() == ScriptAtom::kUndefined || value.kind() == ScriptAtom::kNull;
}

}  // namespace player
