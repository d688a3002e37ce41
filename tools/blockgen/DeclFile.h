#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// Where a declaration was written; every semantic error names it.
struct DeclPos {
    const std::string* file = nullptr;
    int line = 0;
};

struct DeclMetadataItem {
    std::string key;  // empty for a positional value
    std::string value;
};

// A type as written: "*", "void", a (possibly dotted) name, or Vector.<T>.
struct DeclTypeRef {
    DeclPos pos;
    std::string name;  // "*" for the any type; dotted for qualified names
    std::unique_ptr<DeclTypeRef> parameter;
    bool isAny() const { return name == "*"; }
};

// A constant as written in a default or a slot value.
struct DeclLiteral {
    enum class Kind { Integer, Double, String, True, False, Null, Undefined, Identifier };
    Kind kind = Kind::Undefined;
    double number = 0;        // Integer and Double
    std::string text;         // String, Identifier
};

struct DeclParam {
    std::string name;
    std::optional<DeclTypeRef> type;
    std::optional<DeclLiteral> defaultValue;
};

struct DeclMetadata {
    DeclPos pos;
    std::string name;
    std::vector<DeclMetadataItem> items;
    // [activation(name:Type = value, ..., init)]: the locals that closures capture, and whether
    // a compiled initializer fills them.
    std::vector<DeclParam> locals;
    bool withInitializer = false;
};

// DeclAttributes that may precede a definition.
struct DeclAttributes {
    std::string access;  // "", public, internal, private, protected, or a user namespace name
    bool isStatic = false;
    bool isFinal = false;
    bool isDynamic = false;
    bool isOverride = false;
    bool isNative = false;
    bool isPrototype = false;
};

struct FunctionDecl {
    enum class Accessor { None, Getter, Setter };
    Accessor accessor = Accessor::None;
    std::string name;
    std::vector<DeclParam> params;
    std::optional<DeclParam> rest;
    std::optional<DeclTypeRef> returnType;
    // Mechanical bodies: "= slot name" reads or writes a slot, "= forward name" calls a native;
    // "= asm(...) { ... }" gives a byte-code body (test blocks, see AsmParser.h). The event shapes:
    // "= clone(a, b)" builds a new instance of the declaring class from type, bubbles, cancelable
    // and the properties named; "= format("Name", a, b)" answers formatToString("Name", "a", "b");
    // on a constructor "= store(a, b)" runs the base constructor with the leading parameters and
    // stores the remaining ones, in order, into the properties named (slots or setters).
    // "= default" stands in until a body is written: a function answers its result type's default
    // value, a constructor runs the base constructor without arguments.
    enum class Shape { Written, Slot, Forward, Asm, Clone, Format, Store, ClassInit, Default };
    Shape shape = Shape::Written;
    std::string shapeTarget;  // slot, forward: the name; format: the class name printed
    std::vector<std::string> shapeNames;  // clone, format, store: the properties named
    std::string asmCode;
    uint32_t asmLimits[3] = {};
};

struct VarDecl {
    bool isConst = false;
    std::string name;
    std::optional<DeclTypeRef> type;
    std::optional<DeclLiteral> value;
};

struct NamespaceDecl {
    std::string name;
    std::optional<std::string> uri;
};

struct ClassDecl;

// One definition: a class or interface, a function, a var or const, or a namespace.
struct DeclDefinition {
    DeclPos pos;
    std::vector<DeclMetadata> metadata;
    DeclAttributes attributes;
    std::string package;  // dotted package name; empty for the unnamed package
    enum class Kind { Class, Function, Var, Namespace };
    Kind kind = Kind::Var;
    std::unique_ptr<ClassDecl> classDecl;
    FunctionDecl function;
    VarDecl var;
    NamespaceDecl ns;
};

struct ClassDecl {
    bool isInterface = false;
    std::string name;
    std::optional<DeclTypeRef> base;
    std::vector<DeclTypeRef> interfaces;  // implements (class) or extends (interface)
    std::optional<DeclDefinition> constructor;
    std::vector<DeclDefinition> members;
};

struct DeclImport {
    DeclPos pos;
    std::string package;
    std::string name;  // "*" for a whole package
};

// One declaration file: one script of the block.
struct DeclFile {
    std::unique_ptr<std::string> path;
    std::vector<DeclImport> imports;
    std::vector<DeclDefinition> definitions;
};

} // namespace tools
