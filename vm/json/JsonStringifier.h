#pragma once

#include "vm/core/Atom.h"
#include "vm/json/JsonOutput.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace vm {

class ArrayObject;
class Exception;
class Namespace;
class String;
class Toplevel;
class Traits;
class VMCore;
class VMObject;

// Turns a value into JSON text, honouring toJSON methods, a replacer
// function or a property list (at most one of the two), and an indentation
// unit. One stringifier per call, on the native stack: its state is found
// there by the collector.
class JsonStringifier {
public:
    // qs3 may be null: toJSON is then looked up by its public name only.
    JsonStringifier(Toplevel* toplevel, Namespace* qs3, ArrayObject* propertyList, VMObject* replacer, String* gap);
    JsonStringifier(const JsonStringifier&) = delete;
    JsonStringifier& operator=(const JsonStringifier&) = delete;

    // The text, or null when value is not representable. TypeError 1129 for a
    // cycle; exceptions of toJSON, the replacer and property reads pass on.
    String* stringify(Atom value);

private:
    enum Result { kWritten = 0, kSkipped = 1, kCycle = 2, kException = 3 };
    // What goes before a value: nothing, the first member's line, or a later member's separator.
    enum Prefix { kNoPrefix, kFirstMember, kNextMember };
    // What a type says about toJSON: its declared bindings, and a prototype chain start known to
    // hold no toJSON (null until one is seen). Valid only while no script runs: script may add a
    // toJSON anywhere, so every call-out clears the cache first (scriptMayRun).
    struct ToJsonEntry {
        Traits* traits;
        intptr_t qs3;
        intptr_t publicName;
        VMObject* chainWithoutToJson;
    };
    static constexpr int kToJsonEntries = 8;

    Result writeRoot(Atom value);
    Result writeValue(Atom value, Atom key, Atom holder, Prefix prefix, bool member);
    bool writeKnownPrimitive(Atom value, Atom key, Prefix prefix, bool member);
    void writePrimitive(Atom value);
    Result writeObject(VMObject* object);
    Result writePlainMembers(VMObject* object, bool& any);
    static bool isPlainMemberName(Atom name, bool enumerable);
    Result writeOtherMembers(VMObject* object, bool& any);
    Result closeObject(VMObject* object, bool any);
    Result writeArray(VMObject* array, uint32_t length);
    Result writeMember(VMObject* object, Atom key, Atom value, bool& any);
    Result writeDeclaredMembers(VMObject* object, bool& any);
    Result checkStack();
    // toJSON of value, or undefined when it has none that is a Function.
    Atom findToJson(Atom value);
    Atom findToJsonSlowly(Atom value, VMObject* object, Traits* traits);
    Atom ownToJson(VMObject* object);
    Result callFunctions(Atom toJson, Atom key, Atom holder, Atom& value);
    bool isFunction(Atom value) const;
    ToJsonEntry& toJsonEntry(Traits* traits);
    Atom declaredToJson(Atom value, const ToJsonEntry& entry);
    // Before anything that may run script: the toJSON cache is forgotten.
    void scriptMayRun()
    {
        toJsonEntries_ = 0;
        primitivesWithoutToJson_ = 0;
        plainChainWithoutToJson_ = nullptr;
        arrayChainWithoutToJson_ = nullptr;
    }
    Result callSaving(Atom function, int32_t argc, Atom* argv, Atom& result);
    Atom keyString(Atom key);
    bool isSubtype(VMObject* object, Traits* type) const;

    // Inline: every value of a document has one.
    void writePrefix(Prefix prefix)
    {
        if (prefix == kNextMember)
            output_.appendAscii(',');
        if (prefix != kNoPrefix && !gap_.empty())
            writeLineBreak();
    }
    void writeLineBreak();
    void writeKey(Atom key);
    void writeQuoted(String* text);
    void writeQuotedCached(String* text);
    struct QuotedText;
    void writeQuotedAndCache(String* text, QuotedText* set);
    void writeQuotedUncached(String* text);
    void writeQuotedPieces(const uint8_t* from, int32_t length, bool& nonAscii);
    void writeQuotedWide(const char16_t* units, int32_t length);
    void writeNumber(Atom value);
    // Literals are short: their length is known where they are written.
    template <size_t N>
    void writeLiteral(const char (&text)[N])
    {
        output_.appendAscii(text, N - 1);
    }

    Toplevel* toplevel_;
    VMCore* core_;
    Namespace* qs3_;
    ArrayObject* propertyList_;
    VMObject* replacer_;
    String* toJsonName_;
    // The builtin types the writer tells apart, looked up once per call.
    Traits* functionTraits_;
    Traits* plainObjectTraits_;
    Traits* arrayTraits_;
    Traits* vectorTraits_[4];
    Exception* saved_ = nullptr;
    std::string gap_;
    std::string indent_;
    // The containers being written, outermost first. A cycle is found by scanning the first
    // kScannedDepth of them and looking the deeper ones up in deepInProgress_: typical documents
    // are shallow, and a hash entry per container costs an allocation.
    static constexpr size_t kScannedDepth = 32;
    bool enterContainer(VMObject* container);
    void leaveContainer(VMObject* container);
    VMObject* scannedInProgress_[kScannedDepth];
    size_t depth_ = 0;
    std::unordered_set<VMObject*> deepInProgress_;
    // On the native stack with the rest, so the prototypes it names are found by the collector.
    ToJsonEntry toJsonCache_[kToJsonEntries];
    int toJsonEntries_ = 0;
    int toJsonReplaced_ = 0;
    // Recent keys and interned texts with their quoted form.
    struct QuotedText {
        String* text;
        uint8_t length;
        char quoted[23];
    };
    // Four ways per set: keys are Strings made one after another, and three of a document's few
    // keys falling into one set is likely enough to matter when it would miss at every object.
    static constexpr int kQuotedTextSetBits = 4;
    static constexpr int kQuotedTextWays = 4;
    static constexpr int32_t kLongestCachedText = 32;
    QuotedText quotedTexts_[1 << kQuotedTextSetBits][kQuotedTextWays] = {};
    // The atom kinds (bits by tag) whose prototype chains hold no toJSON function.
    uint32_t primitivesWithoutToJson_ = 0;
    // Where the chains of plain objects and of Arrays start once neither their types nor those
    // chains hold a toJSON (null until then): such a value, most of a document, then needs only
    // its own table probed.
    VMObject* plainChainWithoutToJson_ = nullptr;
    VMObject* arrayChainWithoutToJson_ = nullptr;
    JsonOutput output_;
};

} // namespace vm
