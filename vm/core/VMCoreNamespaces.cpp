#include "vm/abc/Namespace.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"

namespace vm {

namespace {
bool belongsToSeries(int32_t index, int32_t series)
{
    if (index == 0 || index == 50)
        return true;
    bool runtimeOnly = index == 2 || index == 5 || index == 7 || (index >= 10 && index <= 48 && index % 2 == 0);
    return series == 1 ? runtimeOnly : !runtimeOnly;
}
} // namespace

int32_t VMCore::apiOf(int32_t apiIndex) const
{
    if (belongsToSeries(apiIndex, apiSeries))
        return apiIndex;
    return apiSeries == 0 ? apiIndex + 1 : 50;
}

Namespace* VMCore::newNamespace(String* uri, int32_t kind, int32_t apiIndex)
{
    Atom prefix = uri->isEmpty() ? empty_->toAtom() : kUndefinedAtom;
    return Namespace::create(gc_, prefix, uri, Namespace::Kind(kind), apiOf(apiIndex));
}

Namespace* VMCore::newNamespaceFromAtom(Atom uri, int32_t kind)
{
    if (atomKind(uri) == kNamespaceTag && !atomIsNull(uri)) {
        auto* source = static_cast<Namespace*>(atomPointer(uri));
        return Namespace::create(gc_, source->prefix(), source->uri(), Namespace::Kind(kind), currentApiVersion());
    }
    String* text = internAtom(uri);
    Atom prefix = text->isEmpty() ? empty_->toAtom() : kUndefinedAtom;
    return Namespace::create(gc_, prefix, text, Namespace::Kind(kind), currentApiVersion());
}

Namespace* VMCore::newNamespaceWithPrefix(Atom prefix, Atom uri, int32_t kind)
{
    String* text = atomKind(uri) == kNamespaceTag && !atomIsNull(uri)
                       ? static_cast<Namespace*>(atomPointer(uri))->uri()
                       : internAtom(uri);
    Atom chosen;
    if (!text->isEmpty()) {
        chosen = kUndefinedAtom;
        if (prefix != kUndefinedAtom) {
            String* prefixText = atomToString(prefix);
            if (prefixText->isEmpty() || isXMLName(prefix))
                chosen = internString(prefixText)->toAtom();
        }
    } else {
        if (prefix != kUndefinedAtom && !atomToString(prefix)->isEmpty())
            return nullptr;
        chosen = empty_->toAtom();
    }
    return Namespace::create(gc_, chosen, text, Namespace::Kind(kind), currentApiVersion());
}

void VMCore::setDefaultXmlNamespace(MethodFrame* frame, String* uri)
{
    frame->defaultXmlNamespace = Namespace::create(gc_, uri->isEmpty() ? empty_->toAtom() : kUndefinedAtom, uri,
                                                   Namespace::kPublic, currentApiVersion());
    frame->envWord |= MethodFrame::kDefaultXmlNamespaceBit;
}

void VMCore::setDefaultXmlNamespace(MethodFrame* frame, Atom uri)
{
    setDefaultXmlNamespace(frame, internAtom(uri));
}

Namespace* VMCore::newNamespaceAllVersions(String* uri, int32_t kind)
{
    Atom prefix = uri->isEmpty() ? empty_->toAtom() : kUndefinedAtom;
    return Namespace::create(gc_, prefix, uri, Namespace::Kind(kind), kind == Namespace::kPublic ? 50 : 0);
}

void VMCore::rebuildNamespaceTable(int32_t newSize)
{
    if (newSize < 0 || newSize > 0x1fffffff)
        gc::GCHeap::abortObjectTooLarge();
    auto* table = static_cast<Namespace**>(
        gc::GCHeap::systemAlloc(sizeof(Namespace*) * size_t(newSize), gc::GCHeap::kSystemZero));
    int32_t mask = newSize - 1;
    for (int32_t j = 0; j < namespaceTableSize_; ++j) {
        Namespace* ns = namespaceTable_[j];
        if (!ns)
            continue;
        int32_t i = int32_t(ns->uriAtom() >> 3) & mask & 0x7fffffff;
        int32_t step = 7;
        while (table[i]) {
            i = (i + step) & mask;
            ++step;
        }
        table[i] = ns;
    }
    gc::GCHeap::systemFree(namespaceTable_);
    namespaceTable_ = table;
    namespaceTableSize_ = newSize;
}

Namespace* VMCore::internNamespace(Namespace* ns)
{
    if (atomIsNull(ns->prefix()))
        return ns;
    if (5 * int64_t(namespaceCount_) >= 4 * int64_t(namespaceTableSize_))
        rebuildNamespaceTable(namespaceTableSize_ * 2);
    int32_t mask = namespaceTableSize_ - 1;
    int32_t i = int32_t(ns->uriAtom() >> 3) & mask & 0x7fffffff;
    int32_t step = 7;
    while (Namespace* entry = namespaceTable_[i]) {
        if (entry->uriAtom() == ns->uriAtom() && entry->apiVersion() == ns->apiVersion() && entry->kind() == ns->kind())
            return entry;
        i = (i + step) & mask;
        ++step;
    }
    ++namespaceCount_;
    ns->incrementRef();
    namespaceTable_[i] = ns;
    return ns;
}

Namespace* VMCore::findNamespace(Atom uri, int32_t apiVersion)
{
    int32_t mask = namespaceTableSize_ - 1;
    int32_t i = int32_t(uri >> 3) & mask & 0x7fffffff;
    int32_t step = 7;
    while (Namespace* entry = namespaceTable_[i]) {
        if (entry->uriAtom() == uri && entry->apiVersion() == apiVersion && entry->kind() == Namespace::kPublic)
            return entry;
        i = (i + step) & mask;
        ++step;
    }
    return nullptr;
}

Namespace* VMCore::currentPublicNamespace()
{
    return publicNamespaces_[currentApiVersion()];
}

bool VMCore::isVersionedUri(String* uri)
{
    String* interned = internIfNeeded(uri);
    return versionedUris_.indexOf(interned) >= 0;
}

void VMCore::addVersionedUris(const char* const* uris)
{
    for (; *uris; ++uris) {
        String* uri = internConstantString(*uris);
        if (versionedUris_.indexOf(uri) < 0)
            versionedUris_.add(uri);
    }
}

Namespace* VMCore::versionedNamespace(Namespace* ns, int32_t apiIndex)
{
    if (ns->kind() != Namespace::kPublic || !isVersionedUri(ns->uri()))
        return ns;
    String* uri = internIfNeeded(ns->uri());
    if (Namespace* found = findNamespace(uri->toAtom(), apiOf(apiIndex)))
        return found;
    return internNamespace(newNamespace(uri, Namespace::kPublic, apiIndex));
}

bool VMCore::stripApiMark(String*& uri, int32_t& apiIndex)
{
    int32_t length = uri->length();
    if (length == 0)
        return false;
    uint32_t last = uri->charAt(length - 1);
    if (last < kApiMarkBase || last >= kApiMarkBase + uint32_t(kApiVersionCount))
        return false;
    apiIndex = int32_t(last - kApiMarkBase);
    uri = length == 1 ? empty_ : internSubstring(uri, 0, length - 1);
    return true;
}

bool VMCore::isApiVisible(const Namespace* ns)
{
    return currentApiVersion() >= ns->apiVersion();
}

} // namespace vm
