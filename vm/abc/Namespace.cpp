#include "vm/abc/Namespace.h"

#include "vm/core/AtomBarriers.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"

namespace vm {

Namespace* Namespace::create(gc::GC* collector, Atom prefix, String* uri, Kind kind, int32_t apiVersion)
{
    // The intern table lets go of dead namespaces in the pause; the destructor only drops counts.
    auto* ns = new (collector, gc::GC::kContainsPointers | gc::GC::kExactlyTraced | gc::GC::kFinalizeLazily)
        Namespace();
    gc::reportCountedType(collector->allocationProfiler(), ns, gc::AllocationProfiler::kNamespaceType);
    atomInitBarrierRC(collector, ns, &ns->prefix_, prefix);
    gc::GC::writeBarrierRC(collector, ns, &ns->uriAndKind_, uri);
    ns->uriAndKind_ |= kind;
    ns->apiVersion_ = apiVersion;
    return ns;
}

Namespace::~Namespace()
{
    atomClearRC(&prefix_);
    RCObject::clearSlot(&uriAndKind_);
    apiVersion_ = 0;
}

bool Namespace::gcTrace(gc::GC* collector, size_t)
{
    collector->markTaggedValue(prefix_);
    collector->traceGCPointer(uri());
    return false;
}

bool Namespace::isPublic() const
{
    return kind() == kPublic && uri()->isEmpty();
}

bool Namespace::hasPrefix() const
{
    if (atomKind(prefix_) != kStringTag || atomIsNull(prefix_))
        return false;
    auto* text = static_cast<const String*>(atomPointer(prefix_));
    return text->isInterned() && !text->isEmpty();
}

bool Namespace::equals(const Namespace* a, const Namespace* b)
{
    if (atomIsNull(a->prefix_) || atomIsNull(b->prefix_))
        return a == b;
    return a->uriAndKind_ == b->uriAndKind_ && a->apiVersion_ == b->apiVersion_;
}

void Namespace::write(TextWriter& writer) const
{
    writer.writeString(uri());
}

Atom Namespace::nameAt(VMCore* core, int32_t index)
{
    if (index == 1)
        return core->constant(CoreString::Uri)->toAtom();
    if (index == 2)
        return core->constant(CoreString::Prefix)->toAtom();
    return kNullStringAtom;
}

Atom Namespace::valueAt(int32_t index) const
{
    if (index == 1)
        return uri()->toAtom();
    if (index == 2)
        return prefix_;
    return kUndefinedAtom;
}

} // namespace vm
