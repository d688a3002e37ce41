#include "api/natives/events/TextEventObject.h"

namespace api {

TextEventObject::TextEventObject(vm::VTable* vtable, vm::VMObject* delegate) : EventObject(vtable, delegate) {}

TextEventObject::~TextEventObject() = default;

void TextEventObject::setKeyRecord(const KeyRecord& source)
{
    keyRecord_ = std::make_unique<KeyRecord>(KeyRecord {source[0], source[1], source[2], 0});
}

void TextEventObject::copyNativeData(vm::VMObject* other)
{
    // The parameter is typed TextEvent, so any non-null argument is one.
    const auto* from = static_cast<TextEventObject*>(other);
    if (from && from->keyRecord_)
        setKeyRecord(*from->keyRecord_);
}

} // namespace api
