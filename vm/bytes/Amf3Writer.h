#pragma once

#include "vm/bytes/Amf3TraitsInfo.h"
#include "vm/bytes/DataOutput.h"
#include "vm/bytes/DynamicPropertySink.h"
#include "vm/bytes/ScriptExternalizer.h"
#include "vm/core/AtomList.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vm {

class ArrayObject;
class Amf3TypeHook;
class ClassAliasRegistry;
class DictionaryObject;
class Traits;
class TypedVectorObject;
class String;
class VMObject;

// The AMF3 encoder of one writeObject call: big-endian whatever the target's
// byte order, raw bytes straight to the target at its position, and string
// and object reference tables that live as long as the call.
class Amf3Writer : public DataOutput, public DynamicPropertySink {
public:
    // Without aliases every typed object is written with the empty class name.
    Amf3Writer(Toplevel* toplevel, DataOutput& target, const ClassAliasRegistry* aliases = nullptr);

    Toplevel* toplevel() const override { return toplevel_; }
    void write(const void* bytes, uint32_t count) override;

    void setTypeHook(Amf3TypeHook* hook) { hook_ = hook; }
    // The script classes that implement IExternalizable by default; with
    // none, no class is externalizable.
    void setExternalizer(Amf3Externalizer* externalizer) { externalizer_ = externalizer; }
    void writeValue(Atom value);
    // The string body without a marker; the empty string is never referenced.
    void writeString(String* string);
    // RangeError 2006 for 2^29 and above, nothing written.
    void writeU29(uint32_t value);
    void writeDynamicProperty(String* name, Atom value) override;
    // For type hooks: the text of an XML value, and the object table of the call.
    void writeXmlText(String* text);
    // True when the object was written before: its reference is written.
    bool writeReferenceOrAdd(VMObject* object);
    // The object marker and the object by the rules of plain objects, whatever its class.
    void writePlainObject(VMObject* object);

private:
    // Answers the string's index in the table.
    uint32_t writeUtf8Body(const std::string& utf8);
    void writeArray(ArrayObject* array);
    void writeObject(VMObject* object);
    void writeExternalObject(VMObject* object, bool newTraits);
    void writeDictionary(DictionaryObject* dictionary);
    void writeVector(TypedVectorObject* vector);
    // The class name of a class as written: its registered alias, else empty.
    String* aliasOf(Traits* traits);
    void writeDynamicProperties(VMObject* object);

    Toplevel* toplevel_;
    DataOutput& target_;
    const ClassAliasRegistry* aliases_;
    Amf3TypeHook* hook_ = nullptr;
    ScriptExternalizer scriptExternalizer_;
    Amf3Externalizer* externalizer_;
    std::unordered_map<const Traits*, uint32_t> traitsIndex_;
    std::vector<Amf3TraitsInfo> traitsInfo_;
    std::unordered_map<std::string, uint32_t> strings_;
    std::unordered_map<const String*, uint32_t> internedStrings_;
    std::unordered_map<const VMObject*, uint32_t> objects_;
    // Keeps every indexed object and interned string alive, so that no address in the tables is
    // reused during the call.
    AtomList written_;
};

} // namespace vm
