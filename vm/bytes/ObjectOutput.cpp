#include "vm/bytes/ObjectOutput.h"

#include "vm/bytes/Amf3Writer.h"

namespace vm {

ObjectOutput::ObjectOutput(Toplevel* toplevel, Amf3Writer* writer) : toplevel_(toplevel), writer_(writer)
{
    pullSettings();
}

void ObjectOutput::write(const void* bytes, uint32_t count)
{
    if (writer_)
        writer_->write(bytes, count);
}

void ObjectOutput::writeObject(Atom value)
{
    if (!writer_)
        return;
    pushSettings();
    writer_->writeValue(value);
    pullSettings();
}

void ObjectOutput::pushSettings()
{
    writer_->objectEncoding = objectEncoding;
    writer_->endian = endian;
}

void ObjectOutput::pullSettings()
{
    objectEncoding = writer_->objectEncoding;
    endian = writer_->endian;
}

void ObjectOutput::unbind()
{
    if (writer_)
        pushSettings();
    writer_ = nullptr;
}

} // namespace vm
