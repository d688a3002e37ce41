#pragma once

#include "vm/bytes/DataInput.h"
#include "vm/bytes/ScriptExternalizer.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomList.h"

#include <cstdint>
#include <vector>

namespace vm {

class Amf3TypeHook;
class ClassAliasRegistry;
class ClassClosure;
class String;
class VMObject;

// The AMF3 decoder of one readObject call: big-endian whatever the source's
// byte order, raw reads straight from the source, and string, object and
// traits lists that live as long as the call. Counts are checked against the
// bytes available before anything is sized, and every nested value checks the
// native stack.
class Amf3Reader : public DataInput {
public:
    // Without aliases every object reads back as a plain Object.
    Amf3Reader(Toplevel* toplevel, DataInput& source, const ClassAliasRegistry* aliases = nullptr);

    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t bytesAvailable() override;
    void read(void* bytes, uint32_t count) override;

    void setTypeHook(Amf3TypeHook* hook) { hook_ = hook; }
    // The script classes that implement IExternalizable by default; with
    // none, every externalizable class name raises ArgumentError 2173.
    void setExternalizer(Amf3Externalizer* externalizer) { externalizer_ = externalizer; }
    Atom readValue();
    String* readString();
    uint32_t readU29();
    // For type hooks: the object table of the call (RangeError 2006 past its end) and the count
    // check against the bytes left.
    Atom objectAt(uint32_t index);
    void addObject(Atom object);
    void checkCount(uint32_t count, uint32_t unitSize);

private:
    struct TraitsRecord {
        ClassClosure* classObject;
        bool dynamic;
        bool externalizable;
        uint32_t firstName;
        uint32_t nameCount;
    };

    Atom readArray();
    Atom readObjectBody();
    Atom readXml();
    Atom readDate();
    Atom readByteArray();
    Atom readVector(uint8_t marker);
    Atom readDictionary();
    ClassClosure* requireClass(int32_t classId);
    // The class registered for an alias, else Object.
    ClassClosure* classForAlias(String* alias);
    void readExternal(VMObject* object);
    void storeProperty(VMObject* object, String* name, Atom value);

    Toplevel* toplevel_;
    DataInput& source_;
    const ClassAliasRegistry* aliases_;
    Amf3TypeHook* hook_ = nullptr;
    ScriptExternalizer scriptExternalizer_;
    Amf3Externalizer* externalizer_;
    // Traced lists keep the decoded strings and objects alive.
    AtomList strings_;
    AtomList objects_;
    AtomList sealedNames_;
    // The classes of the records stay alive through classes_.
    AtomList classes_;
    std::vector<TraitsRecord> traits_;
};

} // namespace vm
