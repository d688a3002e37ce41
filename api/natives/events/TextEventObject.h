#pragma once

#include "api/natives/events/EventObject.h"

#include <array>
#include <cstdint>
#include <memory>

namespace api {

// A TextEvent: an Event that may carry a copy of the platform key record that typed its text.
class TextEventObject : public EventObject {
public:
    using KeyRecord = std::array<uint32_t, 4>;

    TextEventObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~TextEventObject() override;

    // The copy keeps the first three words and clears the fourth.
    void setKeyRecord(const KeyRecord& source);
    const KeyRecord* keyRecord() const { return keyRecord_.get(); }
    // Takes a copy of the other event's record; an event without one changes nothing.
    void copyNativeData(vm::VMObject* other);

private:
    std::unique_ptr<KeyRecord> keyRecord_;
};

} // namespace api
