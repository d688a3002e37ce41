#pragma once

#include "vm/core/Atom.h"

#include "gc/RCObject.h"

#include <cstdint>
#include <cstring>

namespace vm {

class ArrayObject;
class AtomHashtable;
class ClassClosure;
class CodeContext;
class E4XNode;
class MethodEnv;
class String;
class TextWriter;
class Toplevel;
class Traits;
class VMCore;
class VTable;
struct Multiname;

// Base of every object script code can see: its script vtable (with the
// traits that lay out its slots), its delegate for dynamic lookups, the slot
// area and, for dynamic classes, the table of dynamic properties at the
// traits' table position. Objects are conservatively scanned, so slots and
// the table need no tracer of their own; counted values go through the
// counted barriers.
class VMObject : public gc::RCObject {
public:
    // Allocation flags of script objects.
    static constexpr int kAllocFlags = gc::GC::kContainsPointers | gc::GC::kZero;

    // An object outside any script vtable (the VM core's own stand-ins).
    VMObject() = default;
    VMObject(VTable* vtable, VMObject* delegate);
    ~VMObject() override;

    // Memory for a native object of nativeSize bytes whose traits may add
    // slots and a table beyond it.
    static void* allocate(gc::GC* collector, size_t nativeSize, const Traits* traits);
    // A plain instance of the vtable's traits.
    static VMObject* create(VTable* vtable, VMObject* delegate, int32_t capacity = 0);
    // A plain instance of a dynamic class whose table is made at the size count properties need and filled with
    // them in one go. pairs holds count keys, as the table keeps them (int atoms for indexes below 2^28, see
    // indexKey, else interned Strings), each followed by its value; a later duplicate key replaces the earlier
    // value in the earlier place.
    static VMObject* createWithProperties(VTable* vtable, VMObject* delegate, const Atom* pairs, int32_t count);
    // The table key of an array index.
    static Atom indexKey(VMCore* core, uint32_t index);

    Atom toAtom() const { return reinterpret_cast<Atom>(this) | kObjectTag; }
    VTable* vtable() const { return vtable_; }
    Traits* traits() const;
    Toplevel* toplevel() const;
    VMCore* core() const;
    VMObject* delegate() const { return delegate_; }
    void setDelegate(VMObject* delegate);

    // --- the object protocol ---
    virtual uint64_t bytesUsed();
    virtual Atom getDescendants(const Multiname* name);
    virtual Atom callProperty(const Multiname* name, int32_t argc, Atom* argv);
    virtual Atom getAtomProperty(Atom name);
    virtual void setAtomProperty(Atom name, Atom value);
    virtual bool deleteAtomProperty(Atom name);
    virtual bool hasAtomProperty(Atom name);
    virtual bool getAtomPropertyIsEnumerable(Atom name);
    virtual void setAtomPropertyIsEnumerable(Atom name, bool enumerable);
    virtual Atom getMultinameProperty(const Multiname* name);
    virtual void setMultinameProperty(const Multiname* name, Atom value);
    virtual bool deleteMultinameProperty(const Multiname* name);
    virtual bool hasMultinameProperty(const Multiname* name);
    virtual Atom getUintProperty(uint32_t index);
    virtual void setUintProperty(uint32_t index, Atom value);
    virtual bool delUintProperty(uint32_t index);
    virtual bool hasUintProperty(uint32_t index);
    // ToPrimitive without a hint.
    virtual Atom defaultValue();
    // The tree node an XML value stands for: two XML objects over one node are strictly equal.
    virtual E4XNode* xmlNode() const { return nullptr; }
    virtual String* toString();
    virtual Atom call(int32_t argc, Atom* argv);
    virtual Atom construct(int32_t argc, Atom* argv);
    virtual Atom nextName(int32_t index);
    virtual Atom nextValue(int32_t index);
    virtual int32_t nextNameIndex(int32_t index);
    virtual Atom applyTypeArgs(int32_t argc, Atom* argv);
    virtual VMObject* asMethodClosure() { return nullptr; }
    virtual String* objectTypeText();
    virtual CodeContext* functionCodeContext() { return nullptr; }
    virtual ArrayObject* asArray() { return nullptr; }
    virtual uint32_t getLengthProperty();
    virtual void setLengthProperty(uint32_t length);
    virtual ClassClosure* asClassClosure() { return nullptr; }
    // The printable name and the object's atom in hexadecimal.
    virtual void writeDebugText(TextWriter& writer);
    virtual MethodEnv* functionCallEnv() { return nullptr; }
    virtual bool lookupDynamicValue(Atom key, Atom& value);

    // --- slots ---
    Atom getSlotAtom(uint32_t index);
    VMObject* getSlotObject(uint32_t index);
    void coerceAndSetSlot(uint32_t index, Atom value);
    // The same by a slot's record (its declared type and its position word, offset and kind), as
    // call-site caches keep it.
    Atom getSlotAtomAt(uint32_t position);
    void coerceAndSetSlotAt(Traits* type, uint32_t position, Atom value);

    // --- dynamic properties ---
    bool isDynamic() const;
    AtomHashtable* getDynamicTable();
    Atom getAtomPropertyFromProtoChain(Atom name, VMObject* start, Traits* traits);
    [[noreturn]] void throwCantCreateProperty(Atom name);
    [[noreturn]] void throwCantInstantiate();
    bool isFunction() const;
    // Entries of compiled code: the code context of a function object (none for other objects)
    // and of the block that defined an object's type (none for functions, catch scopes and
    // activations, and for types without an initializer).
    static CodeContext* functionCodeContextIfFunction(VMObject* object);
    static CodeContext* definingCodeContext(VMObject* object);
    Atom invokeCall(int32_t argc, Atom* argv) { return call(argc, argv); }
    Atom invokeCallNoArgs();

    // Whether the object is of this class itself rather than of a subclass that may answer names
    // its own way: call-site caches find dynamic properties by table position only on plain objects
    // and class objects.
    bool isPlainObject() const;
    // The C++ class word (the first word of every polymorphic object): objects with the same word
    // are of the same C++ class.
    uintptr_t classWord() const
    {
        uintptr_t word;
        std::memcpy(&word, static_cast<const void*>(this), sizeof word);
        return word;
    }
    // The dynamic key of a name: canonical index strings below 2^28 become int atoms.
    Atom normalizeKey(Atom name);
    AtomHashtable* tableIfAny() const;
    // What a memory profiler asks once it reported the object: its dynamic-property table, whose
    // resizing changes the object's size, stands for the object.
    void reportParts(gc::AllocationProfiler* profiler) const;

protected:

private:
    // The constructor in a form that create inlines.
    struct Inlined {};
    VMObject(Inlined, gc::GC* collector, VTable* vtable, VMObject* delegate);
    // A table just made: told to the collector's profiler, when one is installed.
    void reportNewTable(gc::GC* collector) const;
    Atom callNamed(String* name, bool& found);

    // Where in this object's allocation its dynamic table keeps its entries, and their bytes, if it
    // keeps them here (0 otherwise). They fill the counted base's tail padding.
    uint16_t inlineTableOffset_ = 0;
    uint16_t inlineTableBytes_ = 0;
    VTable* vtable_ = nullptr;
    VMObject* delegate_ = nullptr;
};

static_assert(sizeof(VMObject) == 32, "slots of plain objects start at 32 bytes");

} // namespace vm
