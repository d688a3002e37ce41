#include "api/natives/storage/FileStreamObject.h"

#include "api/natives/storage/FileErrors.h"
#include "api/natives/storage/AsyncFileStream.h"
#include "api/natives/storage/FileObject.h"
#include "api/natives/storage/SyncFileStream.h"
#include "api/natives/system/PlatformFactory.h"

#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <cmath>

namespace api {

using namespace fileerror;
namespace {


constexpr uint32_t kReadMode = FileAccess::kRead;
constexpr uint32_t kWriteMode = FileAccess::kWrite | FileAccess::kCreate | FileAccess::kTruncate;
constexpr uint32_t kUpdateMode = FileAccess::kRead | FileAccess::kWrite | FileAccess::kCreate;
constexpr uint32_t kAppendMode = FileAccess::kWrite | FileAccess::kCreate | FileAccess::kAppend;

} // namespace

FileStreamObject::FileStreamObject(vm::VTable* vtable, vm::VMObject* delegate) : EventDispatcherObject(vtable, delegate) {}

// An asynchronous stream still writes what was queued after its owner has gone.
FileStreamObject::~FileStreamObject()
{
    releaseStream();
}

void FileStreamObject::releaseStream()
{
    if (FileStreamBase* stream = stream_)
        stream->shutDown();
    stream_ = nullptr;
}

void FileStreamObject::streamDetached(FileStreamBase* stream)
{
    if (stream_ == stream)
        stream_ = nullptr;
}

uint32_t FileStreamObject::modeOf(vm::String* fileMode)
{
    if (!fileMode || fileMode->equalsLatin1("read"))
        return kReadMode;
    if (fileMode->equalsLatin1("write"))
        return kWriteMode;
    if (fileMode->equalsLatin1("update"))
        return kUpdateMode;
    if (fileMode->equalsLatin1("append"))
        return kAppendMode;
    toplevel()->throwArgumentError(kInvalidParameter);
}

uint32_t FileStreamObject::resolveMode(vm::VMObject* file, vm::String* fileMode)
{
    if (!file)
        toplevel()->throwTypeError(kNullParameter, core()->newConstantString("file"));
    if (!static_cast<FileObject*>(file)->hasPath())
        toplevel()->throwError(vm::kClassIllegalOperationError, kCallSequence);
    const uint32_t mode = modeOf(fileMode);
    if (mode & FileAccess::kRead)
        static_cast<FileObject*>(file)->checkReadAccess();
    if (mode & FileAccess::kWrite)
        static_cast<FileObject*>(file)->checkWriteAccess();
    releaseStream();
    return mode;
}

void FileStreamObject::attach(FileStreamBase* stream)
{
    stream_ = stream;
    stream->endian = endian_;
    stream->objectEncoding = objectEncoding_;
}

void FileStreamObject::open(vm::VMObject* file, vm::String* fileMode)
{
    // A file made or emptied by the open may have lost its backup mark.
    const bool keptFromBackup = file && static_cast<FileObject*>(file)->get_preventBackup();
    const uint32_t mode = resolveMode(file, fileMode);
    player::CorePlayer& player = playerCore()->player();
    auto* stream = new SyncFileStream(*this, player, mode, PlatformFactory::of(player).makeFileAccess());
    if (!stream->open(static_cast<FileObject*>(file)->path())) {
        const int32_t error = stream->openError();
        stream->shutDown();
        toplevel()->throwError(vm::kClassIOError, error ? error : kFileIOError);
    }
    attach(stream);
    if (keptFromBackup)
        static_cast<FileObject*>(file)->set_preventBackup(true);
}

// Errors of the opening itself arrive later as an "ioError" event.
void FileStreamObject::openAsync(vm::VMObject* file, vm::String* fileMode)
{
    const bool keptFromBackup = file && static_cast<FileObject*>(file)->get_preventBackup();
    const uint32_t mode = resolveMode(file, fileMode);
    player::CorePlayer& player = playerCore()->player();
    auto* stream = new AsyncFileStream(*this, player, static_cast<FileObject*>(file)->path(), mode,
                                       PlatformFactory::of(player).makeFileAccess());
    attach(stream);
    stream->setReadAhead(readAhead_);
    stream->start();
    if (keptFromBackup)
        static_cast<FileObject*>(file)->set_preventBackup(true);
}

FileStreamBase& FileStreamObject::openStream()
{
    if (!stream_ || stream_->isClosed())
        throwNoStream();
    return *stream_;
}

FileStreamBase& FileStreamObject::readable()
{
    FileStreamBase& stream = openStream();
    if (!(stream.mode() & FileAccess::kRead))
        throwNoStream();
    return stream;
}

FileStreamBase& FileStreamObject::writable()
{
    FileStreamBase& stream = openStream();
    if (!(stream.mode() & FileAccess::kWrite))
        throwNoStream();
    return stream;
}

void FileStreamObject::throwNoStream()
{
    toplevel()->throwError(vm::kClassIOError, kNoStreamOpen);
}

void FileStreamObject::truncate()
{
    writable().truncate();
}

double FileStreamObject::get_position()
{
    return double(openStream().getPosition());
}

void FileStreamObject::set_position(double value)
{
    const uint64_t position = streamOffset(value);
    openStream().setPosition(position);
}

void FileStreamObject::close()
{
    if (stream_)
        stream_->closeStream();
}

double FileStreamObject::get_readAhead()
{
    return readAhead_ == UINT64_MAX ? INFINITY : double(readAhead_);
}

void FileStreamObject::set_readAhead(double value)
{
    readAhead_ = streamOffset(value);
    if (stream_)
        stream_->setReadAhead(readAhead_);
}

uint64_t FileStreamObject::streamOffset(double value)
{
    if (std::isnan(value) || value < 0)
        toplevel()->throwArgumentError(kIndexOutOfBounds);
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(value);
}

uint32_t FileStreamObject::get_bytesAvailable()
{
    return readable().bytesAvailable();
}

vm::String* FileStreamObject::get_endian()
{
    return core()->newConstantString(endian_ == 0 ? "bigEndian" : "littleEndian");
}

void FileStreamObject::set_endian(vm::String* type)
{
    if (!type)
        toplevel()->throwTypeError(kNullParameter, core()->newConstantString("endian"));
    if (type->equalsLatin1("bigEndian"))
        endian_ = vm::DataIOBase::kBigEndian;
    else if (type->equalsLatin1("littleEndian"))
        endian_ = vm::DataIOBase::kLittleEndian;
    else
        toplevel()->throwArgumentError(2008, core()->newConstantString("type"));
    if (stream_)
        stream_->endian = endian_;
}

void FileStreamObject::set_objectEncoding(uint32_t version)
{
    if (version != vm::DataIOBase::kAmf0 && version != vm::DataIOBase::kAmf3)
        toplevel()->throwArgumentError(2008, core()->newConstantString("objectEncoding"));
    objectEncoding_ = version;
    if (stream_)
        stream_->objectEncoding = version;
}

vm::ByteArray& FileStreamObject::bytesOf(vm::VMObject* bytes)
{
    vm::ByteArrayObject* array = bytes ? vm::ByteArrayObject::fromAtom(bytes->toAtom()) : nullptr;
    if (!array)
        toplevel()->throwTypeError(kNullParameter, core()->newConstantString("bytes"));
    return array->bytes();
}

void FileStreamObject::requireText(vm::String* value, const char* name)
{
    if (!value)
        toplevel()->throwTypeError(kNullParameter, core()->newConstantString(name));
}

bool FileStreamObject::readBoolean()
{
    return readable().readBoolean();
}

int32_t FileStreamObject::readByte()
{
    return int32_t(int8_t(readable().readUnsignedByte()));
}

void FileStreamObject::readBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    FileStreamBase& stream = readable();
    stream.readBytes(bytesOf(bytes), offset, length);
}

double FileStreamObject::readDouble()
{
    return readable().readDouble();
}

double FileStreamObject::readFloat()
{
    return readable().readFloat();
}

int32_t FileStreamObject::readInt()
{
    return int32_t(readable().readUnsignedInt());
}

vm::String* FileStreamObject::readMultiByte(uint32_t length, vm::String* charSet)
{
    FileStreamBase& stream = readable();
    requireText(charSet, "charSet");
    return stream.readMultiByte(length, charSet);
}

vm::Atom FileStreamObject::readObject()
{
    return readable().readObject();
}

int32_t FileStreamObject::readShort()
{
    return int32_t(int16_t(readable().readUnsignedShort()));
}

uint32_t FileStreamObject::readUnsignedByte()
{
    return readable().readUnsignedByte();
}

uint32_t FileStreamObject::readUnsignedInt()
{
    return readable().readUnsignedInt();
}

uint32_t FileStreamObject::readUnsignedShort()
{
    return readable().readUnsignedShort();
}

vm::String* FileStreamObject::readUTF()
{
    return readable().readUTF();
}

vm::String* FileStreamObject::readUTFBytes(uint32_t length)
{
    return readable().readUTFBytes(length);
}

void FileStreamObject::writeBoolean(bool value)
{
    writable().writeBoolean(value);
}

void FileStreamObject::writeByte(int32_t value)
{
    writable().writeByte(value);
}

void FileStreamObject::writeBytes(vm::VMObject* bytes, uint32_t offset, uint32_t length)
{
    FileStreamBase& stream = writable();
    stream.writeBytes(bytesOf(bytes), offset, length);
}

void FileStreamObject::writeDouble(double value)
{
    writable().writeDouble(value);
}

void FileStreamObject::writeFloat(double value)
{
    writable().writeFloat(value);
}

void FileStreamObject::writeInt(int32_t value)
{
    writable().writeInt(value);
}

void FileStreamObject::writeMultiByte(vm::String* value, vm::String* charSet)
{
    FileStreamBase& stream = writable();
    requireText(value, "value");
    requireText(charSet, "charSet");
    stream.writeMultiByte(value, charSet);
}

void FileStreamObject::writeObject(vm::Atom object)
{
    writable().writeObject(object);
}

void FileStreamObject::writeShort(int32_t value)
{
    writable().writeShort(value);
}

void FileStreamObject::writeUnsignedInt(uint32_t value)
{
    writable().writeInt(int32_t(value));
}

void FileStreamObject::writeUTF(vm::String* value)
{
    FileStreamBase& stream = writable();
    requireText(value, "value");
    stream.writeUTF(value);
}

void FileStreamObject::writeUTFBytes(vm::String* value)
{
    FileStreamBase& stream = writable();
    requireText(value, "value");
    stream.writeUTFBytes(value);
}

void FileStreamObject::listenersChanged(vm::String* type)
{
    static const char* const names[] = {"ioError", "progress", "complete", "close"};
    for (int kind = 0; kind < 4; ++kind) {
        if (type && type->equalsLatin1(names[kind]))
            listening_[kind] = hasEventListener(type);
    }
    if (stream_)
        stream_->refreshKeepAlive();
}

} // namespace api
