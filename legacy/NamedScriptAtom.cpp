#include "legacy/NamedScriptAtom.h"

namespace legacy {

NamedScriptAtom::~NamedScriptAtom()
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // ScriptAtom::resolved and bindingName read the words by their indices without knowing this class.
    static_assert(offsetof(NamedScriptAtom, m_name) == ScriptAtom::kNamedNameWord * sizeof(ScriptAtom));
    static_assert(offsetof(NamedScriptAtom, m_value) == ScriptAtom::kNamedValueWord * sizeof(ScriptAtom));
#pragma GCC diagnostic pop
    dropAtomReference(m_value);
    m_name = ScriptAtom::undefined();
    m_value = ScriptAtom::undefined();
}

bool NamedScriptAtom::gcTrace(gc::GC* collector, std::size_t)
{
    traceAtom(collector, m_name);
    traceAtom(collector, m_value);
    return false;
}

void NamedScriptAtom::bind(ScriptAtom name, ScriptAtom value)
{
    storeAtomWithBarrier(collector(), this, &m_value, value.resolved());
    storeAtomWithBarrier(collector(), this, &m_name, name.resolved());
}

}  // namespace legacy
