#include "player/core/script/PlayerAmfTypes.h"

#include "player/core/script/PlayerApiBlock.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"

#include "vm/bytes/Amf3Reader.h"
#include "vm/bytes/Amf3Writer.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/VMObject.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <vector>

namespace player {

namespace {

// The AMF3 marker of the first-generation XML document.
constexpr uint8_t kXmlDocumentMarker = 7;
constexpr uint8_t kUndefinedMarker = 0;
// The typed vectors and the dictionary, which content of version 9 and below does not know.
constexpr uint8_t kFirstNewerMarker = 13;
constexpr uint8_t kLastNewerMarker = 17;
constexpr int32_t kFirstVersionWithNewerMarkers = 10;
constexpr int32_t kOutOfRangeError = 2006;

const PlayerClassIds* classIdsOf(vm::Toplevel* toplevel)
{
    const PlayerApiBlock* block = static_cast<PlayerQvmCore*>(toplevel->core())->playerApiBlock();
    return block ? &block->classIds : nullptr;
}

bool isPlayerInstance(vm::Toplevel* toplevel, vm::VMObject* object, int32_t classIndex)
{
    if (classIndex < 0 || !object->traits())
        return false;
    vm::Traits* wanted = static_cast<PlayerToplevel*>(toplevel)->playerClassTraits(classIndex);
    return wanted && object->traits()->isSubtypeOf(wanted);
}

vm::VMObject* objectOf(vm::Atom value)
{
    return vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value) ? static_cast<vm::VMObject*>(vm::atomPointer(value)) : nullptr;
}

} // namespace

bool PlayerAmfTypes::isBuiltinInstance(vm::Toplevel* toplevel, vm::VMObject* object, int32_t classId)
{
    vm::ClassClosure* type = toplevel->classIfCreated(classId);
    return type && type->instanceVTable() && object->traits() && object->traits()->isSubtypeOf(type->instanceVTable()->traits());
}

bool PlayerAmfTypes::isMovieClip(vm::Toplevel* toplevel, vm::VMObject* object)
{
    const PlayerClassIds* ids = classIdsOf(toplevel);
    return ids && isPlayerInstance(toplevel, object, ids->movieClip);
}

bool PlayerAmfTypes::isXmlDocument(vm::Toplevel* toplevel, vm::VMObject* object)
{
    const PlayerClassIds* ids = classIdsOf(toplevel);
    return ids && isPlayerInstance(toplevel, object, ids->xmlDocument);
}

vm::String* PlayerAmfTypes::xmlDocumentText(vm::Toplevel* toplevel, vm::VMObject* document)
{
    vm::Atom argv[1] = {document->toAtom()};
    const vm::Atom toString = toplevel->getPublicProperty(document->toAtom(), toplevel->core()->internConstantString("toString"));
    return toplevel->core()->atomToString(toplevel->callValue(toString, 0, argv));
}

vm::Atom PlayerAmfTypes::newXmlDocument(vm::Toplevel* toplevel, vm::String* text)
{
    const PlayerClassIds* ids = classIdsOf(toplevel);
    vm::ClassClosure* type = ids && ids->xmlDocument >= 0 ? static_cast<PlayerToplevel*>(toplevel)->playerClass(ids->xmlDocument) : nullptr;
    if (!type)
        return vm::kUndefinedAtom;
    vm::Atom argv[2] = {type->toAtom(), text->toAtom()};
    return type->construct(1, argv);
}

bool PlayerAmf3Types::olderContentRules() const
{
    return messages_ && !static_cast<PlayerToplevel*>(toplevel_)->runningContentFrom(kFirstVersionWithNewerMarkers);
}

bool PlayerAmf3Types::writeValue(vm::Amf3Writer& writer, vm::Atom value)
{
    vm::VMObject* object = objectOf(value);
    if (!object)
        return false;
    if (PlayerAmfTypes::isMovieClip(toplevel_, object)) {
        writer.write(&kUndefinedMarker, 1);
        return true;
    }
    if (PlayerAmfTypes::isBuiltinInstance(toplevel_, object, vm::kClassDictionary) && olderContentRules()) {
        writer.writePlainObject(object);
        return true;
    }
    if (!PlayerAmfTypes::isXmlDocument(toplevel_, object))
        return false;
    writer.write(&kXmlDocumentMarker, 1);
    if (!writer.writeReferenceOrAdd(object))
        writer.writeXmlText(PlayerAmfTypes::xmlDocumentText(toplevel_, object));
    return true;
}

bool PlayerAmf3Types::readValue(vm::Amf3Reader& reader, uint8_t marker, vm::Atom& value)
{
    if (marker >= kFirstNewerMarker && marker <= kLastNewerMarker && olderContentRules())
        toplevel_->throwRangeError(kOutOfRangeError);
    if (marker != kXmlDocumentMarker)
        return false;
    const uint32_t header = reader.readU29();
    if (!(header & 1)) {
        value = reader.objectAt(header >> 1);
        return true;
    }
    const uint32_t length = header >> 1;
    reader.checkCount(length, 1);
    std::vector<uint8_t> bytes(length);
    if (length)
        reader.read(bytes.data(), length);
    value = PlayerAmfTypes::newXmlDocument(toplevel_, toplevel_->core()->newStringUTF8(bytes.data(), int32_t(length)));
    reader.addObject(value);
    return true;
}

} // namespace player
