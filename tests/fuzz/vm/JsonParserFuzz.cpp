// The JSON parser on arbitrary text, decoded as UTF-8: every input must either parse or raise a
// script error, and whatever parses must stringify to text that parses again.

#include "BuiltinSession.h"

#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/json/JsonParser.h"
#include "vm/json/JsonStringifier.h"
#include "vm/types/Toplevel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The value of text, or nothing when it raised a script error.
bool parse(vm::Toplevel* toplevel, vm::String* text, vm::Atom& value)
{
    vm::TryFrame frame(toplevel->core());
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        vm::JsonParser parser(toplevel, text);
        value = parser.parse();
        frame.leave();
        return true;
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        return false;
    }
}

void roundTrip(vm::Toplevel* toplevel, const uint8_t* data, size_t size)
{
    vm::VMCore* core = toplevel->core();
    vm::Atom value;
    if (!parse(toplevel, core->newStringUTF8(data, int32_t(size)), value))
        return;
    vm::String* text = nullptr;
    {
        vm::TryFrame frame(core);
        frame.catchAction = vm::TryFrame::kCatchHere;
        try {
            vm::JsonStringifier stringifier(toplevel, nullptr, nullptr, nullptr, core->internConstantString(" "));
            text = stringifier.stringify(value);
            frame.leave();
        } catch (const vm::ScriptUnwind&) {
            frame.beginCatch();
            // Only the stack limit may stop the writer of a parsed value.
            return;
        }
    }
    vm::Atom again;
    if (!text || !parse(toplevel, text, again))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::BuiltinSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz::BuiltinSession::runInput([&](vm::Toplevel* toplevel) { roundTrip(toplevel, data, size); });
    return 0;
}
