#pragma once

#include "vm/core/Atom.h"
#include "vm/core/GCList.h"

#include "gc/GCFinalizedObject.h"

#include <cstdint>

namespace vm {

class BlockEnv;
class ByteArrayObject;
class ClassAliasRegistry;
class DataInput;
class DataOutput;
class ClassClosure;
class DomainEnv;
class MethodEnv;
class Namespace;
class ScriptInitEnv;
class String;
class Traits;
class VMCore;
class VMObject;
class VTable;
class WrapperTable;
struct Multiname;

// The class ids of the builtin block: natives of every subsystem fetch builtin classes by them.
enum BuiltinClassId : int32_t {
    kClassObject = 0,
    kClassClass = 1,
    kClassFunction = 2,
    kClassNamespace = 3,
    kClassBoolean = 4,
    kClassNumber = 5,
    kClassInt = 6,
    kClassUint = 7,
    kClassString = 8,
    kClassArray = 9,
    kClassVector = 10,
    kClassVectorObject = 11,
    kClassVectorInt = 12,
    kClassVectorUint = 13,
    kClassVectorDouble = 14,
    kClassMethodClosure = 15,
    kClassMath = 16,
    kClassError = 17,
    kClassDefinitionError = 18,
    kClassEvalError = 19,
    kClassRangeError = 20,
    kClassReferenceError = 21,
    kClassSecurityError = 22,
    kClassSyntaxError = 23,
    kClassTypeError = 24,
    kClassURIError = 25,
    kClassVerifyError = 26,
    kClassUninitializedError = 27,
    kClassArgumentError = 28,
    kClassIOError = 29,
    kClassMemoryError = 30,
    kClassIllegalOperationError = 31,
    kClassEOFError = 32,
    kClassDate = 33,
    kClassRegExp = 34,
    kClassJSON = 35,
    kClassWalker = 36,
    kClassXML = 37,
    kClassXMLList = 38,
    kClassQName = 39,
    kClassIDataInput = 40,
    kClassIDataOutput = 41,
    kClassProxy = 42,
    kClassDictionary = 43,
    kClassIDynamicPropertyOutput = 44,
    kClassIDynamicPropertyWriter = 45,
    kClassIExternalizable = 46,
    kClassObjectEncoding = 47,
    kClassMutex = 48,
    kClassCondition = 49,
    kClassObjectInput = 50,
    kClassCompressionAlgorithm = 51,
    kClassIDataInput2 = 52,
    kClassIDataOutput2 = 53,
    kClassByteArray = 54,
    kClassObjectOutput = 55,
    kClassDynamicPropertyOutput = 56,
    kBuiltinClassTableSize = 57,
};

// The root of one script world: the builtin classes as it sees them, the
// error throwers, and property access on any value through its traits'
// bindings. The embedder subclasses it for its platform hooks.
class Toplevel : public gc::GCFinalizedObject {
public:
    static Toplevel* create(VMCore* core, BlockEnv* builtinBlockEnv);
    ~Toplevel() override;

    // --- embedder hooks (defaults for a world without a player) ---
    virtual ClassClosure* workerClass() { return nullptr; }
    virtual ClassClosure* workerDomainClass() { return nullptr; }
    virtual bool isPrivileged() { return true; }
    virtual DomainEnv* currentDomainEnv();
    // The byte streams' platform side: text in other character sets, serialized objects,
    // embedded bytes.
    virtual bool isTrustedContent() { return true; }
    virtual int32_t charsetCodePage(String*) { return 0; }
    virtual String* readMultiByte(int32_t codePage, uint32_t length, DataInput& input);
    virtual void writeMultiByte(int32_t, String*, DataOutput&) {}
    virtual String* decodeSystemText(const char*) { return nullptr; }
    // AMF3 only (ArgumentError 1508 for an older encoding), with this toplevel's class aliases.
    virtual Atom readObject(uint32_t encoding, DataInput& input);
    virtual void writeObject(uint32_t encoding, DataOutput& output, Atom value);
    virtual void attachEmbeddedBytes(ByteArrayObject*) {}

    VMCore* core() const { return core_; }
    BlockEnv* builtinBlockEnv() const { return builtinBlockEnv_; }
    ScriptInitEnv* mainScriptEnv() const { return mainScriptEnv_; }
    void setMainScriptEnv(ScriptInitEnv* env);

    // --- builtin classes ---
    ClassClosure* objectClass() const { return objectClass_; }
    ClassClosure* classClass() const { return classClass_; }
    ClassClosure* functionClass() const { return functionClass_; }
    ClassClosure* intClass() const { return intClass_; }
    ClassClosure* uintClass() const { return uintClass_; }
    void setObjectClass(ClassClosure* c);
    void setClassClass(ClassClosure* c);
    void setFunctionClass(ClassClosure* c);
    void setIntClass(ClassClosure* c);
    void setUintClass(ClassClosure* c);
    // The builtin block's class of an id; its script runs first when the
    // class does not exist yet. Null while the bootstrap has not made it.
    ClassClosure* getClass(int32_t classId);
    ClassClosure* classIfCreated(int32_t classId) const;
    void recordBuiltinClass(int32_t classId, ClassClosure* c);
    VMObject* objectPrototype() const;

    // --- loaded blocks and their script environments ---
    void addBlockEnv(BlockEnv* blockEnv);
    BlockEnv* blockEnvFor(const DomainEnv* domainEnv, const void* pool) const;

    // --- class aliases of serialized objects ---
    // Made on first use; it lives as long as the toplevel.
    ClassAliasRegistry* classAliases();
    void registerClassAlias(String* aliasName, VMObject* classObject);
    VMObject* getClassByAlias(String* aliasName);
    // The alias last registered for a class's instance traits, or the empty string.
    String* aliasOfClass(Traits* instanceTraits);
    // The class of an alias; Object when none is registered.
    ClassClosure* classForAlias(String* alias);
    ClassClosure* findClassByAlias(String* alias);

    // --- script objects that wrap the embedder's native records ---
    // The wrapper already registered for the record while it lives, else this one, registered.
    Atom registerWrapper(const void* native, VMObject* object);
    VMObject* findWrapper(const void* native);

    // --- natives of the builtin block's global functions ---
    // A null String argument reads as "null"; the URI functions raise URIError 1052.
    String* decodeURI(String* text);
    String* decodeURIComponent(String* text);
    String* encodeURI(String* text);
    String* encodeURIComponent(String* text);
    String* escape(String* text);
    String* unescape(String* text);
    bool isNaN(double value);
    bool isFinite(double value);
    double parseInt(String* text, int32_t radix);
    double parseFloat(String* text);
    bool isXMLName(Atom value);
    // The running code's compatibility switch of a bug number (504525, 574600, 661330).
    bool bugzilla(int32_t bug);

    // --- natives of Object's statics ---
    // A null name stands for "null"; names are public in the running API version.
    bool objectHasOwnProperty(Atom object, String* name);
    bool objectPropertyIsEnumerable(Atom object, String* name);
    void objectSetPropertyIsEnumerable(Atom object, String* name, bool enumerable);
    bool objectIsPrototypeOf(Atom object, Atom value);
    String* objectToString(Atom object);

    // --- errors ---
    [[noreturn]] void throwError(int32_t classId, int32_t errorId, String* a1 = nullptr, String* a2 = nullptr,
                                 String* a3 = nullptr);
    [[noreturn]] void throwTypeError(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void throwTypeErrorWithName(int32_t errorId, const Multiname* name);
    [[noreturn]] void throwReferenceError(int32_t errorId, const Multiname* name, const Traits* traits);
    [[noreturn]] void throwArgumentError(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr,
                                         String* a3 = nullptr);
    [[noreturn]] void throwVerifyError(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr);
    [[noreturn]] void throwRangeError(int32_t errorId, String* a1 = nullptr);
    [[noreturn]] void throwNullOrUndefined(Atom atom);

    // --- types of values ---
    Traits* traitsOfAtom(Atom atom);
    VMObject* prototypeOfAtom(Atom atom);
    VTable* vtableOfAtom(Atom atom);
    Traits* classInstanceTraits(Atom atom);
    // The kind-mask rule and the subtype test of a value against a type.
    bool atomIsType(Atom atom, Traits* type);
    // A value converted to a declared type (TypeError 1034 when impossible).
    Atom coerce(Atom atom, Traits* type);

    // --- property access through bindings ---
    intptr_t lookupBinding(Traits* traits, const Multiname* name);
    intptr_t findBindingAndDeclarer(Traits* traits, const Multiname* name, Traits*& declarer);
    Atom getProperty(Atom object, const Multiname* name, VTable* vtable);
    void setProperty(Atom object, const Multiname* name, Atom value, VTable* vtable);
    void setPropertyWithBinding(Atom object, const Multiname* name, Atom value, VTable* vtable, intptr_t binding);
    Atom getPublicProperty(Atom object, String* name);
    void setPublicProperty(Atom object, String* name, Atom value);
    bool hasProperty(Atom object, const Multiname* name, VTable* vtable);
    Atom in(Atom name, Atom object);
    Atom instanceOf(Atom value, Atom type);
    Atom callBoundProperty(Atom receiver, const Multiname* name, int32_t argc, Atom* argv, VTable* vtable,
                           intptr_t binding);
    Atom constructProperty(const Multiname* name, int32_t argc, Atom* argv, VTable* vtable);
    Atom callValue(Atom function, int32_t argc, Atom* argv);

    // A public multiname of a name in the current API version's public namespace.
    void publicName(String* name, Multiname& out);
    String* typeNameOfAtom(Atom atom);

protected:
    Toplevel(VMCore* core, BlockEnv* builtinBlockEnv);

private:
    void storeClass(ClassClosure** field, ClassClosure* value);

    VMCore* core_;
    BlockEnv* builtinBlockEnv_;
    ScriptInitEnv* mainScriptEnv_ = nullptr;
    ClassClosure* objectClass_ = nullptr;
    ClassClosure* classClass_ = nullptr;
    ClassClosure* functionClass_ = nullptr;
    ClassClosure* intClass_ = nullptr;
    ClassClosure* uintClass_ = nullptr;
    ClassClosure* classTable_[kBuiltinClassTableSize] = {};
    GCList<BlockEnv> blockEnvs_;
    ClassAliasRegistry* classAliases_ = nullptr;
    WrapperTable* wrappers_ = nullptr;
};

} // namespace vm
