// Random producer and consumer steps on a process output ring, checked against a plain deque.

#include "platform/ios/process/DataInputBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    platform::DataInputBuffer buffer(nullptr, 1 + data[0] % 64);
    std::deque<uint8_t> model;
    uint8_t next = 0;
    std::vector<uint8_t> out;
    for (size_t i = 1; i + 1 < size; i += 2) {
        const uint32_t amount = data[i + 1];
        switch (data[i] % 4) {
        case 0: { // span and commit, as the reader thread does while the ring is not full
            if (model.size() == buffer.capacity())
                break;
            uint8_t* span = nullptr;
            uint32_t room = 0;
            buffer.writableSpan(&span, &room);
            if (room == 0)
                std::abort();
            const uint32_t taken = amount % (room + 1);
            for (uint32_t k = 0; k < taken; ++k) {
                span[k] = next;
                model.push_back(next++);
            }
            buffer.commit(taken);
            break;
        }
        case 1: { // the final drain's growing append
            std::vector<uint8_t> bytes(amount % 40);
            for (uint8_t& byte : bytes) {
                byte = next;
                model.push_back(next++);
            }
            buffer.append(bytes.data(), uint32_t(bytes.size()));
            break;
        }
        case 2: { // reads never ask past the buffered bytes here: that path raises a script error
            const uint32_t count = model.empty() ? 0 : amount % (model.size() + 1);
            out.resize(count);
            buffer.read(out.data(), count);
            for (uint32_t k = 0; k < count; ++k) {
                if (out[k] != model.front())
                    std::abort();
                model.pop_front();
            }
            break;
        }
        default:
            buffer.reset();
            model.clear();
        }
        if (buffer.available() != model.size() || buffer.readPosition() >= buffer.capacity()
            || buffer.writePosition() >= buffer.capacity())
            std::abort();
    }
    return 0;
}
