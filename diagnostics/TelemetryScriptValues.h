#pragma once

#include "diagnostics/telemetry/TelemetryValue.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <unordered_map>

namespace vm {
class String;
class Toplevel;
class VMCore;
class VMObject;
}

namespace diag {

class TelemetryObject;

// Script values as telemetry values, after the runtime's AMF3 rules: each script object becomes one
// node however often the values reach it, so that a cycle arrives as a cycle. Functions and what the
// stream cannot carry become null. The converter keeps every node it made until it ends, and its end
// breaks the cycles among them.
// The player's classes the conversion knows by kind.
class PlayerValueKinds
{
public:
    virtual bool isMovieClip(vm::VMObject* object) = 0;
    // A first-generation XML document's text; null for any other object.
    virtual vm::String* xmlDocumentText(vm::VMObject* object) = 0;

protected:
    ~PlayerValueKinds() = default;
};

class ScriptToTelemetry
{
public:
    // Dictionaries of content up to version 9 travel as plain objects; with the player's kinds a
    // movie clip goes as null and an XML document as an XML document node of its text.
    ScriptToTelemetry(vm::VMCore* core, int32_t contentVersion, PlayerValueKinds* kinds = nullptr);
    ~ScriptToTelemetry();
    ScriptToTelemetry(const ScriptToTelemetry&) = delete;
    ScriptToTelemetry& operator=(const ScriptToTelemetry&) = delete;

    TelemetryValue convert(vm::Atom value);

private:
    TelemetryValue convertObject(vm::VMObject* object);
    TelemetryValue remember(vm::VMObject* object, TelemetryValue::Type type, TelemetryObject* node);

    vm::VMCore* core_;
    int32_t contentVersion_;
    PlayerValueKinds* kinds_;
    std::unordered_map<vm::VMObject*, TelemetryValue> nodes_;
};

// A tool's request params as script values for a command handler. Only plain objects, arrays and
// primitives are made: typed objects arrive as plain objects with their members, whatever class name
// the tool gave, and the other object kinds as null, so a request never constructs a class of the
// movie. One node reached twice gives one script object.
class TelemetryToScript
{
public:
    explicit TelemetryToScript(vm::Toplevel* toplevel);
    ~TelemetryToScript();
    TelemetryToScript(const TelemetryToScript&) = delete;
    TelemetryToScript& operator=(const TelemetryToScript&) = delete;

    vm::Atom convert(const TelemetryValue& value);

private:
    vm::Toplevel* toplevel_;
    // The objects made so far, held by a script array the stack keeps alive.
    vm::VMObject* made_;
    std::unordered_map<const TelemetryObject*, uint32_t> indexOf_;
};

} // namespace diag
