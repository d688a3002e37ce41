#pragma once

#include "vm/core/Atom.h"

#include <cstdint>
#include <initializer_list>

namespace vm {

class ClassClosure;
class MethodEnv;
class Namespace;
class VMObject;
struct AotFrame;

// What the script initializers and static initializers of the builtin block
// share: defining a class into a script's global object and storing the
// functions a class offers on its prototype.
class BuiltinScript {
public:
    // Defines class classId with the scope values [global, chain...] (the classes from Object
    // down to the direct base, none for an interface) and stores it in the global object under
    // its qualified name. A null class in the chain raises TypeError 1009.
    static ClassClosure* defineClass(AotFrame* frame, MethodEnv* env, VMObject* global, uint32_t classId,
                                     std::initializer_list<ClassClosure*> chain);
    // The Object class as scripts other than the main one reach it: through the main script.
    static ClassClosure* objectClass(MethodEnv* env);
    // A new function of anonymous method methodId scoped by the class object (and the
    // creating method's scope), as a class initializer makes the functions of its prototype.
    static Atom newPrototypeFunction(MethodEnv* env, ClassClosure* owner, uint32_t methodId);
    // Stores a new prototype function as a non-enumerable property of the class's prototype.
    static void setPrototypeFunction(MethodEnv* env, ClassClosure* owner, const char* name, uint32_t methodId);
    // Makes every enumerable property of the prototype non-enumerable.
    static void dontEnumPrototype(MethodEnv* env, Atom proto);
    // The QS3 namespace, as the main script's global object holds it.
    static Namespace* qs3Namespace(MethodEnv* env);
    // Sets a public property of the class's prototype.
    static void setPrototypeValue(ClassClosure* owner, const char* name, Atom value);
};

} // namespace vm
