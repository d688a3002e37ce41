#include "legacy/ScriptAtom.h"

#include <cstring>

namespace legacy {

ScriptAtom ScriptAtom::fromPointer(const void* pointer, Tag tag)
{
    return ScriptAtom(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)) | static_cast<std::uint64_t>(tag));
}

ScriptAtom ScriptAtom::resolved() const
{
    if (tag() != kNamedValueTag || m_word <= 7)
        return *this;
    const auto* record = reinterpret_cast<const std::uint64_t*>(static_cast<std::uintptr_t>(m_word & ~std::uint64_t{7}));
    return ScriptAtom(record[kNamedValueWord]);
}

int ScriptAtom::kind() const
{
    ScriptAtom value = resolved();
    return value.tag() == kSpecialTag ? static_cast<int>(value.m_word & 31) : value.tag();
}

void* ScriptAtom::pointerValue() const
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(resolved().m_word & ~std::uint64_t{7}));
}

double ScriptAtom::boxedDouble() const
{
    ScriptAtom value = resolved();
    if (value.m_word <= 7)
        return value.integerValue();
    double number;
    std::memcpy(&number, value.pointerValue(), sizeof number);
    return number;
}

}  // namespace legacy
