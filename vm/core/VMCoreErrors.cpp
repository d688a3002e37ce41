#include "vm/abc/BoundedCache.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/concurrent/SafepointManager.h"
#include "vm/core/CodeContext.h"
#include "vm/core/TelemetrySampleHook.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/StackTrace.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExceptionHandlerTable.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodFilter.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"

#include <cstring>

namespace vm {

// --- messages ---

int32_t VMCore::messageLanguage()
{
    if (messageLanguage_ < 0)
        messageLanguage_ = 0;
    return messageLanguage_;
}

String* VMCore::findMessage(int32_t errorId)
{
    const char* text = findMessageText(errorId, vmErrorIds(), vmErrorTexts(messageLanguage()), vmErrorCount());
    return text ? newStringFromCString(text) : nullptr;
}

String* VMCore::errorMessage(int32_t errorId)
{
    TextWriter writer(this);
    writer.writeCString("Error #").writeString(internInt(errorId));
    if (debugger) {
        const char* text = findMessageText(errorId, vmErrorIds(), vmErrorTexts(messageLanguage()), vmErrorCount());
        if (text)
            writer.writeCString(": ").writeCString(text);
    }
    return writer.toString();
}

String* VMCore::formatErrorMessage(int32_t errorId, String* a1, String* a2, String* a3)
{
    String* message = errorMessage(errorId);
    if (!message)
        return empty_;
    TextWriter text(this);
    text.writeString(message);
    TextWriter writer(this);
    writer.writeFormatted(text.bufferedText(), a1, a2, a3);
    return writer.toString();
}

String* VMCore::formatAtom(Atom atom)
{
    TextWriter writer(this);
    writer.writeAtom(atom);
    return writer.toString();
}

String* VMCore::formatMultiname(const Multiname* name)
{
    if (!name)
        return empty_;
    TextWriter writer(this);
    writer.writeMultiname(name);
    return writer.toString();
}

String* VMCore::formatTypeName(const Traits* traits)
{
    if (!traits)
        return constant(CoreString::Asterisk);
    TextWriter writer(this);
    const Traits* named = traits;
    if (traits->base() && traits->base() == types->builtin(kBuiltinClass)) {
        writer.writeCString("class ");
        named = traits->instanceTraits();
    }
    if (named && named->ns() && !named->ns()->uri()->isEmpty())
        writer.writeString(named->ns()->uri()).writeChar('.');
    if (named && named->name())
        writer.writeString(named->name());
    else
        writer.writeCString("(null)");
    return writer.toString();
}

void VMCore::writeMethodName(TextWriter& writer, const MethodInfo* method)
{
    if (method && methodNameWriter)
        methodNameWriter(writer, method);
}

String* VMCore::formatMethodName(const MethodInfo* method)
{
    if (!method)
        return empty_;
    TextWriter writer(this);
    writeMethodName(writer, method);
    return writer.toString();
}

// --- throwing ---

void VMCore::setErrorClass(BuiltinErrorClass which, VMObject* errorClass)
{
    errorClasses_[int32_t(which)] = errorClass;
}

void VMCore::throwErrorOfClass(VMObject* errorClass, int32_t errorId, String* a1, String* a2, String* a3)
{
    String* message = formatErrorMessage(errorId, a1, a2, a3);
    Atom arguments[3] = {errorClass->toAtom(), message->toAtom(), intToAtom(errorId)};
    throwAtom(errorClass->construct(2, arguments));
}

void VMCore::throwErrorOfType(BuiltinErrorClass which, int32_t errorId, String* a1, String* a2, String* a3)
{
    VMObject* errorClass = errorClasses_[int32_t(which)];
    if (!errorClass)
        throwAtom(formatErrorMessage(errorId, a1, a2, a3)->toAtom());
    throwErrorOfClass(errorClass, errorId, a1, a2, a3);
}

void VMCore::throwAtom(Atom atom)
{
    throwException(Exception::create(this, atom));
}

void VMCore::throwException(Exception* exception)
{
    if (debugger && !(exception->flags & Exception::kOfferedToDebugger)) {
        exception->flags |= Exception::kOfferedToDebugger;
        bool caught = willBeCaught(exception);
        bool accepted = false;
        if (reportCaughtExceptions || !caught)
            accepted = debugger->filterException(exception, caught);
        if (!accepted)
            exception->flags &= ~Exception::kOfferedToDebugger;
    }
    if (!innermostTryFrame)
        gc::GCHeap::abortInconsistentState("script exception thrown outside every try frame");
    innermostTryFrame->throwException(exception);
}

// --- frames ---

bool VMCore::willBeCaught(Exception* exception)
{
    for (TryFrame* frame = innermostTryFrame; frame; frame = frame->outer) {
        switch (frame->catchAction) {
        case TryFrame::kReportUncaught:
            return false;
        case TryFrame::kCatchBeforeEntry:
        case TryFrame::kCatchHere:
            return true;
        case TryFrame::kPassOn:
            continue;
        default:
            for (ScriptStackNode* node = scriptStackHead; node; node = node->next) {
                if (!node->codePosition)
                    continue;
                MethodInfo* method = node->method;
                // Compiled handlers cannot be inspected: a compiled frame counts as catching.
                if (!method || (method->flags() & MethodInfo::kCompiledBody))
                    return true;
                int32_t index;
                if (method->exceptionHandlers() &&
                    findExceptionHandler(method, *static_cast<const int32_t*>(node->codePosition), exception, index))
                    return true;
            }
        }
    }
    return false;
}

ExceptionHandler* VMCore::findExceptionHandler(MethodInfo* method, int32_t position, Exception* exception,
                                               int32_t& index)
{
    index = -1;
    ExceptionHandlerTable* table = method->exceptionHandlers();
    if (!table || exception->isUncatchable())
        return nullptr;
    for (int32_t i = 0; i < table->count(); ++i) {
        ExceptionHandler& handler = table->handler(i);
        if (position < handler.from || position >= handler.to || !atomIsType(exception->value, handler.type))
            continue;
        if (options.verbose) {
            console.writeCString("enter ");
            writeMethodName(console, method);
            console.writeCString(" catch ").writeTraits(handler.type).writeCString("\n");
        }
        index = i;
        return &handler;
    }
    return nullptr;
}

ExceptionHandler* VMCore::findHandlerOrRethrow(MethodInfo* method, int32_t position, Exception* exception)
{
    int32_t index;
    ExceptionHandler* handler = findExceptionHandler(method, position, exception, index);
    if (!handler)
        throwException(exception);
    return handler;
}

StackTrace* VMCore::newStackTrace()
{
    if (scriptStackHead) {
        StackTrace* trace = StackTrace::create(gc_, scriptStackHead->depth);
        int32_t i = 0;
        for (ScriptStackNode* node = scriptStackHead; node && i < trace->depth; node = node->next, ++i) {
            StackTrace::Element& element = trace->elements[i];
            if (node->nativeCallMarker) {
                element.method = reinterpret_cast<MethodInfo*>(StackTrace::kNativeCallMarker);
                element.label = reinterpret_cast<String*>(node->nativeCallMarker);
            } else {
                element.method = node->method;
                element.label = node->label;
                element.fileName = node->fileName;
            }
            element.line = node->line;
        }
        return trace;
    }
    if (!currentCompatibility()->bit(CompatibilityFlags::kStackTracesWithoutDebugger))
        return nullptr;
    int32_t depth = 0;
    for (MethodFrame* frame = methodFrameChain; frame; frame = frame->previous)
        depth += frame->env() ? 1 : 0;
    if (depth == 0)
        return nullptr;
    StackTrace* trace = StackTrace::create(gc_, depth);
    int32_t i = 0;
    for (MethodFrame* frame = methodFrameChain; frame; frame = frame->previous) {
        if (MethodEnv* env = frame->env())
            trace->elements[i++].method = env->method();
    }
    return trace;
}

int32_t VMCore::collectRunningMethods(MethodInfo** methods, int32_t capacity) const
{
    int32_t count = 0;
    for (MethodFrame* frame = methodFrameChain; frame; frame = frame->previous) {
        MethodEnv* env = frame->env();
        if (!env)
            continue;
        if (count == capacity)
            return capacity + 1;
        methods[count++] = env->method();
    }
    return count;
}

bool VMCore::noScriptRunning() const
{
    for (MethodFrame* frame = methodFrameChain; frame; frame = frame->previous) {
        if (!frame->isCodeContext())
            return false;
    }
    return true;
}

CodeContext* VMCore::findCurrentCodeContext()
{
    // Frames of compiled methods carry their MethodEnv; its block's context is the code's, except
    // that the blocks with native methods (the libraries) run on behalf of their caller.
    for (MethodFrame* frame = methodFrameChain; frame; frame = frame->previous) {
        if (CodeContext* context = frame->codeContext())
            return context;
        if (MethodEnv* env = frame->env()) {
            BlockEnv* blockEnv = env->blockEnv();
            if (blockEnv->pool()->isNative)
                continue;
            if (CodeContext* context = blockEnv->codeContext())
                return context;
        }
    }
    return nullptr;
}

CompatibilityFlags* VMCore::currentCompatibility()
{
    CodeContext* context = findCurrentCodeContext();
    CompatibilityFlags* flags = context ? context->compatibility() : nullptr;
    if (flags)
        return flags;
    if (!defaultCompatibility)
        defaultCompatibility = newCompatibilityFlags(21);
    return defaultCompatibility;
}

int32_t VMCore::currentApiVersion()
{
    if (CodeContext* context = findCurrentCodeContext())
        return context->apiVersion();
    return defaultApiVersion();
}

// The innermost method record decides: its own namespace, else the one its scope chain took when
// its closure or class was made; a caller's directive does not reach its callees. Records of the
// builtin library act for their caller, so that the library's XML code sees the namespace of the
// code that called it. Code-context records carry none of their own and are passed.
Namespace* VMCore::defaultXmlNamespace()
{
    for (MethodFrame* frame = methodFrameChain; frame; frame = frame->previous) {
        if (frame->hasDefaultXmlNamespace())
            return frame->defaultXmlNamespace;
        MethodEnv* env = frame->env();
        if (!env || env->blockEnv() == env->toplevel()->builtinBlockEnv())
            continue;
        Namespace* taken = env->scope()->defaultXmlNamespace();
        return taken ? taken : publicNamespace_;
    }
    return publicNamespace_;
}

void VMCore::takeSamples()
{
    if (telemetrySampler && sampleRequested.loadRelaxed() != 0)
        telemetrySampler->takeSample();
    if (sampler && sampler->sampling())
        sampler->takeDueSamples();
}

// --- native stack check and profiler hooks ---

namespace {
thread_local Toplevel* nativeStackToplevel = nullptr;
}

void setNativeStackToplevel(Toplevel* toplevel)
{
    nativeStackToplevel = toplevel;
}

void nativeStackCheck()
{
    VMCore* core = currentCore();
    if (core && uintptr_t(__builtin_frame_address(0)) < core->checkedStackLimit)
        core->handleStackCheckFailure(nativeStackToplevel);
}

void setAllocationProfiler(gc::AllocationProfiler* profiler)
{
    gc::GC* collector = gc::GC::current();
    if (!collector)
        return;
    if (!profiler || !collector->allocationProfiler())
        collector->setAllocationProfiler(profiler);
}

gc::AllocationProfiler* currentAllocationProfiler()
{
    gc::GC* collector = gc::GC::current();
    return collector ? collector->allocationProfiler() : nullptr;
}

void profileAllocation(const void* pointer, uint64_t size)
{
    if (gc::AllocationProfiler* profiler = currentAllocationProfiler())
        profiler->recordAllocation(pointer, size);
}

void profileDeallocation(const void* pointer, uint64_t size)
{
    if (gc::AllocationProfiler* profiler = currentAllocationProfiler())
        profiler->recordRelease(pointer, size);
}

// --- options, caches and interrupts ---

uint32_t parseVerboseFlags(const char* text, const char*& unknownWord)
{
    static const struct {
        const char* word;
        uint32_t bits;
    } kWords[] = {
        {"parse", kVerboseParse},     {"verify", kVerboseVerify},         {"interp", kVerboseInterp},
        {"traits", kVerboseTraits},   {"builtins", kVerboseBuiltins},     {"execpolicy", kVerboseExecPolicy},
        {"memstats", 0},              {"sweep", 0},                       {"occupancy", 0},
    };
    uint32_t bits = 0;
    unknownWord = nullptr;
    const char* p = text;
    while (*p >= ' ') {
        const char* start = p;
        while (*p >= ' ' && *p != ',')
            ++p;
        size_t length = size_t(p - start);
        bool matched = false;
        for (const auto& entry : kWords) {
            size_t wordLength = std::strlen(entry.word);
            if (length >= wordLength && std::strncmp(start, entry.word, wordLength) == 0) {
                bits |= entry.bits;
                matched = true;
                break;
            }
        }
        if (!matched && length)
            unknownWord = start;
        if (*p == ',')
            ++p;
    }
    return bits;
}

bool VMCore::isVerbose(uint32_t bits, const MethodInfo* method)
{
    if (!(options.verbose & bits))
        return false;
    if (!method || !options.verboseOnly)
        return true;
    if (verboseFilters_.isEmpty()) {
        const char* cursor = options.verboseOnly;
        for (;;) {
            while (*cursor == '"' || *cursor == ',')
                ++cursor;
            if (!*cursor)
                break;
            MethodFilter* filter = MethodFilter::parse(cursor, ',');
            verboseFilters_.add(filter);
            console.writeCString("verbose only for ");
            filter->describe(console);
            console.writeChar('\n');
        }
    }
    for (uint32_t i = 0; i < verboseFilters_.length(); ++i) {
        if (verboseFilters_.get(i)->matches(method))
            return true;
    }
    return false;
}

void VMCore::setCacheSize(const CacheSizes& sizes)
{
    if (options.verbose & kVerboseTraits) {
        console.writeCString("setCacheSize: bindings ").writeHex64(sizes.bindings);
        console.writeCString(" metadata ").writeHex64(sizes.metadata).writeChar('\n');
    }
    bindingsCache->setLimit(sizes.bindings);
    metadataCache->setLimit(sizes.metadata);
    signatureCache->setLimit(sizes.methodSignatures);
}

void VMCore::flushCaches()
{
    bindingsCache->flush();
    metadataCache->flush();
    signatureCache->flush();
}

void VMCore::setStackLimit(uintptr_t limit)
{
    stackLimit = limit;
    if (interruptRequest.load() == 0)
        checkedStackLimit = limit;
}

void VMCore::requestInterrupt(int32_t kind)
{
    for (;;) {
        int32_t current = interruptRequest.load();
        if (current != 3) {
            if (interruptRequest.compareExchange(current, kind))
                return;
            continue;
        }
        deferredInterrupt.store(kind);
        if (interruptRequest.load() == 3)
            return;
        // The safepoint request was taken or cleared meanwhile: unless whoever did so also took
        // the held-back reason, post it again.
        kind = deferredInterrupt.exchange(0);
        if (kind == 0)
            return;
    }
}

void VMCore::serviceInterrupt(Toplevel* toplevel, bool interruptible)
{
    int32_t kind = interruptRequest.exchange(0);
    if (kind == 3) {
        // Waits out a running safepoint task (nothing to wait for without a
        // registered safepoint record); an interrupt held back meanwhile is
        // served now.
        SafepointManager::awaitRunningTask();
        kind = deferredInterrupt.exchange(0);
    } else {
        deferredInterrupt.store(0);
    }
    if (kind == 0)
        return;
    if (!interruptible) {
        deferredInterrupt.store(kind);
        return;
    }
    interrupt(toplevel, kind);
}

void VMCore::checkInterrupt(MethodEnv* env)
{
    if (interruptRequest.loadRelaxed() != 0)
        serviceInterrupt(env->toplevel(), env->method()->pool() != types->builtinPool);
    if (sampleRequested.loadRelaxed() != 0)
        takeDueSamples();
}

void VMCore::handleStackCheckFailure(Toplevel* toplevel)
{
    if (interruptRequest.load() != 0)
        serviceInterrupt(toplevel, true);
    if (uintptr_t(__builtin_frame_address(0)) >= stackLimit) {
        checkStackHeadroom();
        return;
    }
    stackOverflow(toplevel);
}

void VMCore::presweep()
{
    // Before the intern table drops the strings that die: a dying pool's strings are made to
    // keep their text whether they live on or not.
    sweepLivePools();
    sweepInternTables();
    for (RegExpCacheEntry& entry : regExpCache_)
        entry = RegExpCacheEntry {};
    regExpLookups_ = regExpSingleUse_ = regExpReuses_ = 0;
}

VMCore::RegExpCacheEntry* VMCore::lookupRegExp(String* pattern, String* flags, bool& hit)
{
    hit = false;
    if (regExpDisabled_)
        return nullptr;
    RegExpCacheEntry* entry = nullptr;
    for (RegExpCacheEntry& candidate : regExpCache_) {
        if (candidate.pattern == pattern && candidate.flags == flags && candidate.uses) {
            entry = &candidate;
            hit = true;
            break;
        }
    }
    if (!entry) {
        entry = &regExpCache_[0];
        for (RegExpCacheEntry& candidate : regExpCache_) {
            if (candidate.stamp < entry->stamp)
                entry = &candidate;
        }
        if (entry->uses == 1)
            ++regExpSingleUse_;
        else if (entry->uses > 1)
            regExpReuses_ += entry->uses - 1;
        if (regExpLookups_ > 1000 && regExpReuses_ * 10 < regExpSingleUse_) {
            regExpDisabled_ = true;
            return nullptr;
        }
        *entry = RegExpCacheEntry {pattern, flags, nullptr, 0, 0};
    }
    ++regExpLookups_;
    entry->stamp = regExpLookups_;
    ++entry->uses;
    return entry;
}

bool VMCore::hasRegExp(String* pattern, String* flags) const
{
    for (const RegExpCacheEntry& candidate : regExpCache_) {
        if (candidate.pattern == pattern && candidate.flags == flags && candidate.uses)
            return true;
    }
    return false;
}

void VMCore::sweepInternTables()
{
    for (int32_t i = 0; i < stringTableSize_; ++i) {
        String* string = stringTable_[i];
        if (reinterpret_cast<uintptr_t>(string) <= 1 || gc::GC::isMarked(string))
            continue;
        stringTable_[i] = reinterpret_cast<String*>(uintptr_t(1));
        string->decrementRef();
        ++deletedCount_;
        --stringCount_;
    }
    bool removed = false;
    for (int32_t i = 0; i < namespaceTableSize_; ++i) {
        Namespace* ns = namespaceTable_[i];
        if (!ns || gc::GC::isMarked(ns))
            continue;
        namespaceTable_[i] = nullptr;
        ns->decrementRef();
        --namespaceCount_;
        removed = true;
    }
    if (removed)
        rebuildNamespaceTable(namespaceTableSize_);
}

} // namespace vm
