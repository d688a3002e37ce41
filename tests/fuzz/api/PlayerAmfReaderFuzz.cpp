// The player's AMF readers on arbitrary bytes: the first byte chooses AMF0 or AMF3, then values
// are read until the input ends. Dates, XML documents, typed objects, movie clips and the other
// player types go through the player's own rules.

#include "PlayerApiSession.h"

#include "vm/bytes/ByteArray.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::PlayerApiSession::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    fuzz::PlayerApiSession::runInput([&](bench::Session& session) {
        vm::ByteArray input(session.toplevel);
        input.objectEncoding = (data[0] & 1) ? vm::DataIOBase::kAmf3 : vm::DataIOBase::kAmf0;
        input.write(data + 1, uint32_t(size - 1));
        input.setPosition(0);
        while (input.bytesAvailable() > 0)
            input.readObject();
    });
    return 0;
}
