#include "vm/bytes/ObjectInput.h"

#include "vm/bytes/Amf3Reader.h"

namespace vm {

ObjectInput::ObjectInput(Toplevel* toplevel, Amf3Reader* reader) : toplevel_(toplevel), reader_(reader)
{
    pullSettings();
}

uint32_t ObjectInput::bytesAvailable()
{
    return reader_ ? reader_->bytesAvailable() : 0;
}

void ObjectInput::read(void* bytes, uint32_t count)
{
    if (!reader_) {
        if (count)
            throwEOFError();
        return;
    }
    reader_->read(bytes, count);
}

Atom ObjectInput::readObject()
{
    if (!reader_)
        throwEOFError();
    pushSettings();
    Atom value = reader_->readValue();
    pullSettings();
    return value;
}

void ObjectInput::pushSettings()
{
    reader_->objectEncoding = objectEncoding;
    reader_->endian = endian;
}

void ObjectInput::pullSettings()
{
    objectEncoding = reader_->objectEncoding;
    endian = reader_->endian;
}

void ObjectInput::unbind()
{
    if (reader_)
        pushSettings();
    reader_ = nullptr;
}

} // namespace vm
