#pragma once

#include "vm/objects/VMObject.h"
#include "vm/types/VTable.h"

namespace vm {

// Makes the class object of a class traits from its linked class vtable;
// the base class object (null for none) gives generic classes their
// instance-creation procedure.
using CreateClassProc = ClassClosure* (*)(VTable* classVTable, ClassClosure* base);

// The run-time object of a class: its prototype, instance creation, the
// coercion call C(value) and the is/as tests. Class objects, functions among
// them, answer names as plain objects do (call-site caches rely on it).
class ClassClosure : public VMObject {
public:
    explicit ClassClosure(VTable* classVTable);
    ClassClosure(VTable* classVTable, CreateInstanceProc proposed, bool armPrototypeFix = true);
    ~ClassClosure() override;

    // The generic creator of script classes.
    static ClassClosure* createGeneric(VTable* classVTable, ClassClosure* base);
    // The plain creator: a VMObject sized by the instance traits, the class's prototype as delegate.
    static VMObject* createPlainInstance(ClassClosure* classObject);
    static CreateClassProc creatorOf(const Traits* classTraits);
    // Whether object is a class object of exactly this class, whose construct is this class's own
    // (creating an instance, then running the instance initializer).
    static bool constructsGenerically(const VMObject* object);

    VMObject* prototype() const { return prototype_; }
    void setPrototype(VMObject* prototype);
    void createDefaultPrototype();
    void setConstructorProperty();
    VTable* instanceVTable() const { return vtable()->instanceVTable(); }
    Traits* instanceTraits() const;
    CreateInstanceProc savedCreateInstance() const { return createInstance_; }

    VMObject* newInstance();
    // A plain object of this class's instance vtable with the prototype as delegate.
    VMObject* newPlainInstance();
    Atom constructWith(CreateInstanceProc create, int32_t argc, Atom* argv);
    Atom coerce(Atom value);
    bool isType(Atom value);
    Atom asType(Atom value);

    uint64_t bytesUsed() override;
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    String* objectTypeText() override;
    ClassClosure* asClassClosure() override { return this; }
    void writeDebugText(TextWriter& writer) override;

private:
    static VMObject* prototypeTrampoline(ClassClosure* classObject);
    void armTrampoline();

    VMObject* prototype_ = nullptr;
    CreateInstanceProc createInstance_ = nullptr;
};

static_assert(sizeof(ClassClosure) == 48, "class slots start at 48 bytes");

} // namespace vm
