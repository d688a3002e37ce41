#pragma once

#include <cstddef>

#include "gc/RCObject.h"
#include "legacy/ScriptAtom.h"

namespace legacy {

// A value bound to the variable whose name it carries (tag 7). Everywhere but the binding code
// it behaves as the value it holds, which is never itself a named value. The record counts the
// object it holds, and is counted by the collected holders that store it.
class NamedScriptAtom final : public gc::RCObject {
public:
    explicit NamedScriptAtom(gc::GC* collector) : gc::RCObject(collector) {}
    ~NamedScriptAtom() override;
    bool gcTrace(gc::GC* collector, std::size_t cursor) override;
    NamedScriptAtom(const NamedScriptAtom&) = delete;
    NamedScriptAtom& operator=(const NamedScriptAtom&) = delete;

    ScriptAtom name() const { return m_name; }
    ScriptAtom value() const { return m_value; }
    // Both words are stored once, by the maker, through the barrier.
    void bind(ScriptAtom name, ScriptAtom value);

private:
    ScriptAtom m_name;
    ScriptAtom m_value;
};

}  // namespace legacy
