// The AMF0 reader on arbitrary bytes, as values, members and shared-object data: every input
// must end in values or the read-error flag, and whatever was read must write back out.

#include <cstddef>
#include <cstdint>

#include "legacy/LegacyAmfCodec.h"
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/SharedObjectState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    // The first byte picks the content version and whether arrays are written strict.
    int version = 5 + data[0] % 6;
    bool strict = data[0] & 0x80;
    legacy::LegacyContext context(version);
    auto length = static_cast<std::int32_t>(size - 1);

    legacy::LegacyAmfCodec reader(data + 1, length, context, strict);
    legacy::ScriptObject* values = context.newArray();
    while (reader.stream().position() < length && !reader.readError()) {
        legacy::ScriptAtom value = legacy::ScriptAtom::undefined();
        if (reader.readValue(value, false) > legacy::LegacyAmfCodec::kAmf3Value)
            break;
        values->push(value);
    }
    legacy::LegacyAmfCodec writer(context, strict);
    writer.writeValue(legacy::LegacyContext::objectAtom(values), true);

    legacy::ScriptObject* sharedObject = context.newObject();
    sharedObject->setMemberByName("data", legacy::LegacyContext::objectAtom(context.newObject()));
    legacy::SharedObjectState state;
    state.object = sharedObject;
    state.tracksMemberFlags = true;
    legacy::LegacyAmfCodec dataReader(data + 1, length, context, strict);
    dataReader.readSharedObjectData(state, length, true);
    legacy::LegacyAmfCodec dataWriter(context, strict);
    dataWriter.writeSharedObjectData(state, true);
    dataWriter.writeSharedObjectChanges(state, true);
    return 0;
}
