#include "ScriptCatch.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"

namespace vmtest {

bool threwScriptError(vm::VMCore* core, const std::function<void()>& work)
{
    vm::TryFrame frame(core);
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        work();
        frame.leave();
        return false;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
    return true;
}

std::string textOf(vm::VMCore* core, vm::Atom atom)
{
    vm::String* s = core->atomToString(atom);
    std::string out;
    for (int32_t i = 0; i < s->length(); ++i)
        out += char(s->charAt(i));
    return out;
}

} // namespace vmtest
