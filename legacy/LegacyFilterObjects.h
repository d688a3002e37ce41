#pragma once

#include <memory>

#include "render/soft/filters/LegacyFilterHost.h"

namespace render {
class PlayerFilter;
}

namespace legacy {

class LegacyContext;
class ScriptObject;

// Filter objects (the filter kinds, each holding a rasterizer filter as its native record) and the arrays
// a display object's filter list converts to and from, in one context; class names resolve, and classes
// are constructed, on the timeline of one display object through the player.
class LegacyFilterObjects final : public render::LegacyFilterHost {
public:
    LegacyFilterObjects(LegacyContext& context, void* displayObject) : m_context(context), m_displayObject(displayObject) {}

    // The filter an object of a filter kind holds, or null.
    static render::PlayerFilter* filterOf(const ScriptObject* object);
    // The object holds the filter, releasing the one it held.
    static void holdFilter(ScriptObject& object, std::unique_ptr<render::PlayerFilter> filter);

    Value undefinedValue() const override;
    Value nullValue() const override;
    Value makeNewArray() override;
    void pushMember(Value array, Value element) override;
    bool isObject(Value value) const override;
    // An array's length; another object's "length" member as a count.
    int32_t getLength(Value object) override;
    Value getIndexedMember(Value object, int32_t index) override;
    bool getVariableByPath(const char* path, Value& out) override;
    bool construct(Value classObject, Value& instance) override;
    void handleScriptFault() override;
    int32_t objectKind(Value value) const override;
    const render::PlayerFilter* nativeFilter(Value value) const override;
    void setNativeFilter(Value object, std::unique_ptr<render::PlayerFilter> filter) override;

private:
    LegacyContext& m_context;
    void* m_displayObject;
};

}  // namespace legacy
