#pragma once

#include "vm/core/RCList.h"
#include "vm/types/Toplevel.h"

#include <cstdint>
#include <initializer_list>

namespace display {
class SCharacter;
class ScriptPlayer;
struct ColorTransform;
struct MATRIX;
}

namespace legacy {
class LegacyContext;
class ScriptAtom;
}

namespace vm {
class ArrayObject;
class ByteArrayObject;
class DataInput;
class DataOutput;
class BlockEnv;
class ClassClosure;
class Domain;
class DomainEnv;
class PoolObject;
struct Multiname;
}

namespace player {

class LegacyCycleTable;
class PlayerCodeContext;
class PlayerQvmCore;
class PlayerSystemServices;
class SecurityContext;
class SymbolClassTable;

// The script world of one security domain: every movie of the domain runs in it. Natives of
// every subsystem ask it which code runs, for the player API's classes and for the standard
// argument checks.
class PlayerToplevel final : public vm::Toplevel {
public:
    // One row of an enumeration table; a row with a null name ends the table.
    struct EnumRow {
        const char* name;
        int32_t value;
    };
    // A row naming one of the core's constant strings; index 0 ends the table.
    struct ConstantEnumRow {
        int32_t constantIndex;
        int32_t value;
    };

    static PlayerToplevel* create(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv);
    ~PlayerToplevel() override;

    PlayerQvmCore* playerCore() const;

    // The domain environment the movies of this domain load their blocks into.
    vm::DomainEnv* movieDomainEnv() const { return movieDomainEnv_; }
    void setMovieDomainEnv(vm::DomainEnv* env);
    PlayerCodeContext* codeContext() const { return codeContext_; }
    void setCodeContext(PlayerCodeContext* context);

    // --- the running code ---
    // SecurityError 2000 when no script code runs.
    PlayerCodeContext* currentCodeContext();
    display::ScriptPlayer* currentMovie();
    // Whether the running code's switches include every switch of that content version: content
    // of that version or later. With no code running the player's defaults, the newest, apply.
    bool runningContentFrom(int32_t version);
    SecurityContext* currentSecurityContext();
    PlayerSystemServices* systemServices() const;
    // Milliseconds of the monotonic host clock when the toplevel was made: a change of the wall
    // clock never moves script time.
    int64_t creationTimeMs() const { return creationTimeMs_; }
    static int64_t monotonicNowMs();
    // IllegalOperationError 3731 in any player but the primordial one.
    void requirePrimordialPlayer();
    bool isPrimordialPlayer() const;
    // A worker's exit: the worker is ended and its running script with it, by Error 1513 that
    // script cannot catch.
    [[noreturn]] void terminateWorker();

    // --- vm::Toplevel hooks ---
    // The domain environment of the innermost running script code; SecurityError 2000 without.
    vm::DomainEnv* currentDomainEnv() override;
    // Local-trusted, application and runtime content is trusted; nothing is while no code runs.
    bool isTrustedContent() override;
    vm::ClassClosure* workerClass() override;
    vm::ClassClosure* workerDomainClass() override;
    // A character-set name's code page from the process's charset table; 0 when it is unlisted.
    int32_t charsetCodePage(vm::String* name) override;
    // 1200 and 1201 are UTF-16 in machine and swapped order; other code pages go through the
    // platform converter. Read text ends at its first zero unit.
    vm::String* readMultiByte(int32_t codePage, uint32_t length, vm::DataInput& input) override;
    // Bytes up to the first zero of the converted text; the UTF-16 units when nothing converts.
    void writeMultiByte(int32_t codePage, vm::String* value, vm::DataOutput& output) override;
    // Text in the device's code page, once content has switched System.useCodePage on.
    vm::String* decodeSystemText(const char* text) override;
    // Encodings below 3 are AMF0; a malformed value is RangeError 2006.
    vm::Atom readObject(uint32_t encoding, vm::DataInput& input) override;
    void writeObject(uint32_t encoding, vm::DataOutput& output, vm::Atom value) override;
    // A new instance of a class linked to a binary-data symbol starts with a copy of its bytes.
    void attachEmbeddedBytes(vm::ByteArrayObject* array) override;

    // --- the player API block ---
    void setPlayerApiBlockEnv(vm::BlockEnv* env);
    vm::BlockEnv* playerApiBlockEnv() const { return playerApiBlockEnv_; }
    vm::PoolObject* playerApiPool() const;
    // The class object of a player API class index, made on first use; null when the block has none.
    vm::ClassClosure* playerClass(int32_t classIndex);
    // The class when it was made already; never runs its script (safe while rendering).
    vm::ClassClosure* madePlayerClass(int32_t classIndex) const
    {
        return classIndex >= 0 && uint32_t(classIndex) < playerClasses_.length() ? playerClasses_.get(uint32_t(classIndex)) : nullptr;
    }
    vm::Traits* playerClassTraits(int32_t classIndex);

    // --- workers kept alive while they have listeners ---
    void retainWorker(vm::VMObject* worker);
    void releaseWorker(vm::VMObject* worker);
    bool retainsWorker(vm::VMObject* worker) const;

    // --- argument checks ---
    void checkNullArgument(const void* pointer, const char* name);
    void checkNonNegative(int32_t value, const char* name);
    void checkArgumentCount(int32_t given, int32_t expected);
    // The index 0-15 of a blend-mode name; ArgumentError 2008 for any other text.
    int32_t blendModeFromString(vm::String* name);
    // The Array a value is, or null.
    vm::ArrayObject* asArray(vm::Atom value);
    // ToNumber of the array's first count elements; entries past its length get 0. ArgumentError
    // 2005 for a value that is no Array.
    void arrayToFloats(vm::Atom value, float* out, int32_t count);
    // XML text of XML and XMLList values, ToString of any other.
    vm::String* dataString(vm::Atom value);
    vm::String* enumToString(const EnumRow* table, const char* argumentName, int32_t value);
    int32_t enumFromString(const EnumRow* table, const char* argumentName, vm::String* text);
    int32_t enumFromConstantString(const ConstantEnumRow* table, const char* argumentName, vm::String* text);

    // --- geometry objects that getters return ---
    vm::VMObject* newRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    vm::VMObject* newRectangleFromEdges(double xMin, double yMin, double xMax, double yMax);
    // The x, y, width and height a script Rectangle holds; ArgumentError 2004 when one is not a
    // finite number. What range the caller allows stays its own rule.
    struct RectangleFields {
        double x, y, width, height;
    };
    RectangleFields finiteRectangleFields(vm::VMObject* rectangle);
    vm::VMObject* newPoint(double x, double y);
    vm::VMObject* newVector3D(double x, double y, double z, double w);
    // A Matrix3D holding the identity; its native half takes the elements.
    vm::VMObject* newMatrix3D();
    // A PerspectiveProjection with the default projection of its own.
    vm::VMObject* newPerspectiveProjection();
    // The translation goes from twips to pixels.
    vm::VMObject* newMatrix(const display::MATRIX& matrix);
    // Multipliers in 8.8 fixed point become fractions; offsets stay as they are.
    vm::VMObject* newColorTransform(const display::ColorTransform& transform);

    // --- classes linked to movie symbols ---
    // The movie's table, made with its first link; the movie joins the linked movies then.
    SymbolClassTable* symbolClassTable(display::ScriptPlayer* movie, bool create);
    void linkSymbolClass(display::ScriptPlayer* movie, display::SCharacter* symbol, vm::ClassClosure* classObject);
    // A movie that goes away leaves the linked movies.
    void removeMovie(display::ScriptPlayer* movie);
    // The symbol linked to the class or one of its bases, in the first linked movie that has
    // one. Kind -1 takes any symbol; a symbol of another kind is invalid content: the player's
    // fatal flag is set and InvalidSWFError 2136 raised.
    display::SCharacter* findSymbolForClass(vm::Traits* instanceTraits, int32_t kind);
    vm::ClassClosure* findClassForSymbol(const display::SCharacter* symbol);

    // --- values of the first-generation engine ---
    // With a cycle table, objects are copied member by member (cycles and sharing kept); without
    // one, only values that have a legacy form by value convert, other objects give undefined.
    legacy::ScriptAtom scriptToLegacyValue(vm::Atom value, LegacyCycleTable* cycles, legacy::LegacyContext& context);
    vm::Atom legacyToScriptValue(legacy::ScriptAtom value);

    // --- definitions by name ---
    // "a.b::c" and "a.b.c" both name c in the public namespace a.b; "c" alone is unnamed-public.
    void parseQualifiedName(vm::String* name, vm::Multiname& out);
    // The global object of the defining script, run first when it has not run; null without an
    // environment. ReferenceError 1065 when nothing defines the name, 1008 when several do.
    vm::VMObject* findDefinitionScript(const vm::Multiname& name, vm::DomainEnv* env);
    // A class, function, namespace or variable value; "Vector.<T>" names apply Vector to T.
    vm::Atom resolveDefinition(vm::DomainEnv* env, vm::String* name);
    // The definition in the running code's domain; null while no script runs.
    vm::Atom getDefinitionByName(vm::String* name);
    // ReferenceError 1014 when the name resolves to something other than a class.
    vm::ClassClosure* getClassByName(vm::DomainEnv* env, vm::String* name);
    bool hasDefinition(vm::DomainEnv* env, vm::String* name);
    // A Vector.<String> of the domain's own definitions in table order, "uri::name" or "name".
    vm::VMObject* definitionNames(vm::Domain* domain);

private:
    PlayerToplevel(PlayerQvmCore* core, vm::BlockEnv* builtinBlockEnv);

    [[noreturn]] void throwAcceptedValues(const char* argumentName);
    vm::VMObject* constructPlayerClass(int32_t classIndex, std::initializer_list<double> arguments);

    vm::DomainEnv* movieDomainEnv_ = nullptr;
    PlayerCodeContext* codeContext_ = nullptr;
    vm::BlockEnv* playerApiBlockEnv_ = nullptr;
    vm::RCList<vm::ClassClosure> playerClasses_;
    vm::RCList<vm::VMObject> retainedWorkers_;
    vm::RCList<vm::ClassClosure> linkedClasses_;
    struct LinkedMovies;
    LinkedMovies* linkedMovies_ = nullptr;
    int64_t creationTimeMs_ = 0;
};

} // namespace player
