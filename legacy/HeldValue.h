#pragma once

#include <initializer_list>

#include "gc/HeldWords.h"
#include "legacy/ScriptAtom.h"

namespace legacy {

class LegacyContext;
class ScriptObject;

// One first-generation value kept by a holder outside the collector's memory (a security
// context's global object, a queued call, a request's target, a native's copy of its arguments):
// its context traces every held value at each collection, and an object or named value is counted
// so that no reap frees it. A holder learns its context when first given one or an object; a
// holder that outlives its context is emptied as the context goes. Only the thread that runs the
// context's collector may use it.
class HeldValue {
public:
    HeldValue() = default;
    explicit HeldValue(LegacyContext& context, ScriptAtom value = ScriptAtom::undefined());
    explicit HeldValue(ScriptObject* object);
    HeldValue(const HeldValue& other);
    HeldValue(HeldValue&& other) noexcept;
    HeldValue& operator=(const HeldValue& other);
    HeldValue& operator=(HeldValue&& other) noexcept;
    ~HeldValue();

    ScriptAtom value() const { return m_value; }
    operator ScriptAtom() const { return m_value; }
    HeldValue& operator=(ScriptAtom value)
    {
        set(value);
        return *this;
    }
    // The object of an object value, or null.
    ScriptObject* object() const;
    // A value that points into the collector needs a context given before or an object's own.
    void set(ScriptAtom value);
    void set(LegacyContext& context, ScriptAtom value);
    // Holds the object as an object value; null holds null.
    void setObject(ScriptObject* object);
    void reset() { set(ScriptAtom::undefined()); }
    LegacyContext* context() const { return m_context; }

private:
    friend class LegacyContext;

    void bind(LegacyContext& context);
    void unlink();

    LegacyContext* m_context = nullptr;
    HeldValue* m_previous = nullptr;
    HeldValue* m_next = nullptr;
    ScriptAtom m_value;
};

// A held object read as a pointer, for holders that keep objects only.
class HeldScriptObject {
public:
    HeldScriptObject() = default;
    HeldScriptObject(ScriptObject* object) { *this = object; }
    HeldScriptObject& operator=(ScriptObject* object)
    {
        if (object || m_held.context())
            m_held.setObject(object);
        return *this;
    }
    ScriptObject* get() const { return m_held.object(); }
    operator ScriptObject*() const { return get(); }
    ScriptObject* operator->() const { return get(); }

private:
    HeldValue m_held;
};

// Values in order that a native keeps while it calls out (arguments taken off the action stack, a
// listener list copied before it is walked, values decoded from a message).
class HeldValues : public gc::HeldWords<ScriptAtom> {
public:
    explicit HeldValues(LegacyContext& context);
    HeldValues(LegacyContext& context, std::initializer_list<ScriptAtom> values);
    HeldValues(LegacyContext& context, const ScriptAtom* first, const ScriptAtom* last);
};

}  // namespace legacy
