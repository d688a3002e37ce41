// The AMF3 reader on arbitrary bytes, value after value until the input ends.
// Every input must either decode or raise a script error; nothing else may happen.

#include "BuiltinSession.h"

#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/ByteArray.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void readAll(vm::Toplevel* toplevel, const uint8_t* data, size_t size)
{
    vm::ByteArray input(toplevel);
    input.write(data, uint32_t(size));
    input.setPosition(0);
    vm::TryFrame frame(toplevel->core());
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        while (input.bytesAvailable() > 0) {
            vm::Amf3Reader reader(toplevel, input);
            reader.readValue();
        }
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
    }
}

} // namespace

// Arrays, objects, dates and byte arrays need the builtin classes, so the run keeps a core over
// the builtin block. The reader only finds classes that exist, so the classes of its markers are
// made first.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vm::Toplevel* toplevel = fuzz::BuiltinSession::start().toplevelBelow(uintptr_t(__builtin_frame_address(0)));
    vm::TryFrame frame(toplevel->core());
    frame.catchAction = vm::TryFrame::kCatchHere;
    try {
        for (int32_t classId :
             {vm::kClassDate, vm::kClassXML, vm::kClassXMLList, vm::kClassDictionary, vm::kClassByteArray})
            toplevel->getClass(classId);
        frame.leave();
    } catch (const vm::ScriptUnwind&) {
        frame.beginCatch();
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz::BuiltinSession::runInput([&](vm::Toplevel* toplevel) { readAll(toplevel, data, size); });
    return 0;
}
