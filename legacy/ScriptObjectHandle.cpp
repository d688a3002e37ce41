#include "legacy/ScriptObjectHandle.h"

#include "gc/GC.h"
#include "gc/GCWeakRef.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"

namespace legacy {

ScriptObjectHandle::ScriptObjectHandle(LegacyContext& context, ScriptObject& object, std::string targetPath)
    : m_context(context), m_object(context.collector().weakRefFor(&object)), m_targetPath(std::move(targetPath))
{
}

bool ScriptObjectHandle::gcTrace(gc::GC* collector, std::size_t)
{
    collector->traceGCPointer(m_object);
    return false;
}

ScriptObject* ScriptObjectHandle::resolve(int flags)
{
    auto* object = static_cast<ScriptObject*>(m_object->target());
    LegacyPlayerServices* services = m_context.services();
    if (!object || !object->displayObject()) {
        object = services && !m_targetPath.empty() ? services->clipObjectAtPath(m_targetPath.c_str()) : nullptr;
        if (!object)
            return nullptr;
        // Later reads reach the clip found without walking the path again.
        gc::GC::writeBarrier(collector(), this, &m_object, m_context.collector().weakRefFor(object));
    }
    if (!(flags & kUnchecked) && services && !services->canAccessObject(object, 0))
        return nullptr;
    return object;
}

}  // namespace legacy
