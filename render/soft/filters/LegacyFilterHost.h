#pragma once

#include <cstdint>
#include <memory>

namespace render {

class PlayerFilter;

// What a filter list's conversions to and from the first-generation script engine's arrays of filter
// objects ask of that engine, for one movie. Values are the engine's value words, opaque here.
class LegacyFilterHost {
 public:
    using Value = uint64_t;

    virtual ~LegacyFilterHost() = default;

    virtual Value undefinedValue() const = 0;
    virtual Value nullValue() const = 0;
    virtual Value makeNewArray() = 0;
    virtual void pushMember(Value array, Value element) = 0;
    // An object, not null.
    virtual bool isObject(Value value) const = 0;
    virtual int32_t getLength(Value object) = 0;
    virtual Value getIndexedMember(Value object, int32_t index) = 0;
    // The value a variable path names in the movie; false when it names nothing.
    virtual bool getVariableByPath(const char* path, Value& out) = 0;
    // Calls a class as a constructor with no arguments; false when the call faulted.
    virtual bool construct(Value classObject, Value& instance) = 0;
    virtual void handleScriptFault() = 0;
    // The kind byte of an object; -1 for any other value.
    virtual int32_t objectKind(Value value) const = 0;
    // The native filter that an object of a filter kind holds, or null.
    virtual const PlayerFilter* nativeFilter(Value value) const = 0;
    // Gives an object of a filter kind the filter in place of the one it holds.
    virtual void setNativeFilter(Value object, std::unique_ptr<PlayerFilter> filter) = 0;
};

} // namespace render
