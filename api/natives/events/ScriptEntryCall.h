#pragma once

namespace vm {
class CodeContext;
}

namespace player {
class PlayerQvmCore;
class PlayerToplevel;
}

namespace api {

// Runs `body(data)` the way the player calls into script: under a script entry, as code of
// `context` (when given), with what it throws reported as uncaught for `toplevel`. A terminated
// script (time-out) is passed on instead when `rethrowUncatchable`. False when the body threw.
bool runScriptEntry(player::PlayerQvmCore* core, player::PlayerToplevel* toplevel, vm::CodeContext* context, bool rethrowUncatchable,
                    void (*body)(void* data), void* data);

} // namespace api
