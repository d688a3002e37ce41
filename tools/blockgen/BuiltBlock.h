#pragma once

#include "tools/blockgen/DeclFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Machine form of a value in the compiled-method signature.
enum class MachineType { Atom, Int, UInt, Boolean, Number, String, Namespace, Object };

struct BuiltParam {
    std::string name;
    MachineType type = MachineType::Atom;
};

// A static constant with a value, which the class initializer stores.
struct BuiltConstant {
    uint32_t name = 0;  // multiname index
    MachineType type = MachineType::Atom;
    DeclLiteral value;
};

struct BuiltMethod {
    enum class Binding { Compiled, Native, Unbound };
    Binding binding = Binding::Compiled;
    std::string displayName;   // qualified script name, for comments and messages
    std::string bodyName;      // compiled bodies: the function of the block's bodies class
    std::string nativeHandler; // natives: Type::member
    MachineType receiver = MachineType::Object;
    std::vector<BuiltParam> params;
    bool hasRest = false;
    bool needsArguments = false;  // the body receives every argument passed, the receiver first
    bool activationInit = false;  // a compiled initializer fills the method's activation
    uint32_t activationInitializer = 0;  // its number: the method count plus its rank
    MachineType result = MachineType::Atom;
    bool resultIsObject = false;  // the result type is Object: its default is null, not undefined
    bool isConstructor = false;
    bool storesSlotDefaults = false;  // class initializer: the class has static vars with values
    FunctionDecl::Shape shape = FunctionDecl::Shape::Written;
    std::string shapeTarget;
    uint32_t shapeName = 0;  // slot: the multiname index of the slot; format: of formatToString
    // clone: the properties read, type, bubbles and cancelable first; store: the properties written.
    std::vector<uint32_t> shapeMultinames;
    std::vector<std::string> shapeNames;  // format: the property names printed
    uint32_t shapeClass = 0;  // clone: the multiname index of the declaring class
    uint32_t leadingParams = 0;  // store: the parameters passed on to the base constructor
    bool baseIsObject = false;   // store: the base class is Object, whose constructor does nothing
    std::vector<BuiltConstant> constants;  // class initializer: the static constants it stores
    uint32_t script = 0;  // id of the script whose declaration file declares the method
};

// The constants of one class, stored by its generated <Class>_storeConstants.
struct BuiltClassConstants {
    std::string bodyName;
    uint32_t script = 0;
    std::vector<BuiltConstant> constants;
};

// One class a generated script initializer defines: its id and the classes its scope holds, from
// Object down to its direct base (none for an interface).
struct BuiltClassDefinition {
    struct Link {
        uint32_t multiname = 0;  // the class's name, looked up when the script runs; 0 for Object
        int32_t sameScriptClass = -1;  // the id of a class this script defined before, else -1
    };
    uint32_t classId = 0;
    std::vector<Link> chain;
};

struct BuiltScriptInit {
    uint32_t script = 0;
    uint32_t method = 0;  // the initializer's method id
    std::vector<BuiltClassDefinition> classes;  // in definition order: bases before subclasses
};

struct BuiltNativeClass {
    uint32_t classId = 0;
    std::string name;
    std::string classType;
    std::string instanceType;
};

struct BuiltId {
    std::string name;  // C++ identifier
    uint32_t id = 0;
};

// Everything the emitters need: the block bytes, its digest, and the per-method and per-class
// records that the C++ tables are made from.
struct BuiltBlock {
    std::string name;
    bool hasNativeTables = false;
    std::vector<uint8_t> bytes;
    std::array<uint8_t, 20> digest{};
    std::vector<BuiltMethod> methods;  // by method id
    std::vector<BuiltNativeClass> nativeClasses;
    std::vector<BuiltClassConstants> classConstants;
    std::vector<BuiltScriptInit> scriptInits;  // generated script initializers, when asked for
    std::vector<std::string> versionedUris;
    std::vector<BuiltId> classIds;  // the declared classes; a pinned table may leave gaps
    std::vector<BuiltId> classNames;  // the multiname index each declared class is named by
    uint32_t classCount = 0;
    std::vector<BuiltId> scriptIds;  // named by the stems of their declaration files
};

} // namespace tools
