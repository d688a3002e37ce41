#include "legacy/HeldValue.h"

#include <cassert>
#include <utility>

#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/ScriptObjectHandle.h"

namespace legacy {

HeldValue::HeldValue(LegacyContext& context, ScriptAtom value)
{
    set(context, value);
}

HeldValue::HeldValue(ScriptObject* object)
{
    setObject(object);
}

HeldValue::HeldValue(const HeldValue& other)
{
    *this = other;
}

HeldValue::HeldValue(HeldValue&& other) noexcept
{
    *this = std::move(other);
}

HeldValue& HeldValue::operator=(const HeldValue& other)
{
    if (other.m_context)
        set(*other.m_context, other.m_value);
    else
        set(other.m_value);
    return *this;
}

HeldValue& HeldValue::operator=(HeldValue&& other) noexcept
{
    if (this == &other)
        return *this;
    if (!other.m_context || other.m_context != m_context) {
        *this = static_cast<const HeldValue&>(other);
        other.reset();
        return *this;
    }
    // The count moves with the value: neither side's object changes hands.
    dropAtomReference(std::exchange(m_value, std::exchange(other.m_value, ScriptAtom::undefined())));
    return *this;
}

HeldValue::~HeldValue()
{
    if (m_context) {
        dropAtomReference(m_value);
        unlink();
    }
}

ScriptObject* HeldValue::object() const
{
    return LegacyContext::asObject(m_value);
}

void HeldValue::set(ScriptAtom value)
{
    if (!m_context && value.word() > 7) {
        if (value.tag() == ScriptAtom::kObjectTag)
            bind(static_cast<ScriptObject*>(value.pointerValue())->context());
        else if (value.tag() == ScriptAtom::kDisplayObjectTag)
            bind(static_cast<ScriptObjectHandle*>(value.pointerValue())->context());
    }
    // Values that point into a collector cannot be held without knowing whose.
    assert(m_context || value.tag() == ScriptAtom::kIntegerTag || value.tag() == ScriptAtom::kSpecialTag || value.word() <= 7);
    if (!m_context) {
        m_value = value;
        return;
    }
    storeAtomOutsideHeap(&m_value, value);
}

void HeldValue::set(LegacyContext& context, ScriptAtom value)
{
    if (m_context != &context) {
        reset();
        if (m_context)
            unlink();
        m_context = nullptr;
        bind(context);
    }
    set(value);
}

void HeldValue::setObject(ScriptObject* object)
{
    set(object ? ScriptAtom::fromPointer(object, ScriptAtom::kObjectTag) : ScriptAtom::null());
}

void HeldValue::bind(LegacyContext& context)
{
    m_context = &context;
    m_previous = nullptr;
    m_next = context.m_heldValues;
    if (m_next)
        m_next->m_previous = this;
    context.m_heldValues = this;
}

void HeldValue::unlink()
{
    if (m_previous)
        m_previous->m_next = m_next;
    else
        m_context->m_heldValues = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    m_previous = m_next = nullptr;
}

HeldValues::HeldValues(LegacyContext& context) : HeldWords(&context.collector()) {}

HeldValues::HeldValues(LegacyContext& context, std::initializer_list<ScriptAtom> values)
    : HeldWords(&context.collector(), values)
{
}

HeldValues::HeldValues(LegacyContext& context, const ScriptAtom* first, const ScriptAtom* last)
    : HeldWords(&context.collector(), first, last)
{
}

}  // namespace legacy
