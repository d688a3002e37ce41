#pragma once

#include <cstddef>
#include <string>

#include "gc/GCFinalizedObject.h"

namespace gc {
class GCWeakRef;
}

namespace legacy {

class LegacyContext;
class ScriptObject;

// What a display-object reference points at: the object that stands for a clip, held weakly so
// that a reference keeps neither the object nor its members alive, and the clip's dotted target
// path. Once the object has gone, or no longer stands for a clip because its clip was removed,
// the clip now at that path takes its place.
class ScriptObjectHandle final : public gc::GCFinalizedObject {
public:
    ScriptObjectHandle(LegacyContext& context, ScriptObject& object, std::string targetPath);
    bool gcTrace(gc::GC* collector, std::size_t cursor) override;
    ScriptObjectHandle(const ScriptObjectHandle&) = delete;
    ScriptObjectHandle& operator=(const ScriptObjectHandle&) = delete;

    enum ResolveFlag : int { kUnchecked = 1 };
    // The object standing for the clip, or null when neither it nor a clip at its path is left
    // or, without kUnchecked, the running code may not access it.
    ScriptObject* resolve(int flags = 0);
    LegacyContext& context() const { return m_context; }
    const std::string& targetPath() const { return m_targetPath; }

private:
    LegacyContext& m_context;
    gc::GCWeakRef* m_object;
    std::string m_targetPath;
};

}  // namespace legacy
