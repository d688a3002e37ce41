#pragma once

#include "vm/core/Atom.h"
#include "vm/core/AtomicWord.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/RCList.h"
#include "vm/core/TextWriter.h"
#include "vm/core/UnmanagedPointerList.h"
#include "vm/core/WeakRefList.h"

#include "gc/AttachedCore.h"
#include "gc/GCRoot.h"

#include <cstddef>
#include <cstdint>

namespace gc {
class AllocationProfiler;
class GC;
class GCEventListener;
class SamplerHooks;
}

namespace vm {

class BlockEnv;
class BoundedCache;
class CodeContext;
class CodeContextFactory;
class CompatibilityFlags;
class CoreTypes;
class VMDebugger;
class Domain;
class DomainEnv;
class Exception;
struct ExceptionHandler;
class ExecutionManager;
class IsolateLink;
class MethodEnv;
class MethodFilter;
class MethodInfo;
struct Multiname;
class Namespace;
class PoolObject;
class ScriptInitEnv;
class ScriptStackNode;
class StackTrace;
class TelemetrySampleHook;
class String;
class Toplevel;
class Traits;
class TryFrame;
class VMObject;
class VTable;
struct MethodFrame;

// The options record the execution manager reads.
struct VMOptions {
    uint32_t verbose = 0;
    const char* verboseOnly = nullptr;
    uint8_t keepMethodNames = 1;
    uint8_t olderVectorNames = 1;
    int32_t runMode = 0;
    uint8_t osrEnabled = 1;
    int64_t osrThreshold = 0;
    uint8_t verifyAll = 0;
    uint8_t verifyOnly = 0;
};

struct CacheSizes {
    uint16_t bindings;
    uint16_t metadata;
    uint16_t methodSignatures;
};

// The embedder's start-up settings for a core, filled from its configuration.
struct QvmCoreInitialSettings {
    uint32_t verbose = 0;
    int32_t embedderWord = 0;
    bool flag = false;
    CacheSizes cacheSizes = {32, 1, 32};
    int32_t runMode = 0;
};

enum VerboseBits : uint32_t {
    kVerboseBuiltins = 0x80000000u,
    kVerboseParse = 0x40000000u,
    kVerboseVerify = 0x20000000u,
    kVerboseInterp = 0x10000000u,
    kVerboseTraits = 0x4000000u,
    kVerboseExecPolicy = 0x2000000u,
};

// Verbose bits of a comma-separated word list; a word matches a verbose word
// it begins with. The last unmatched word is returned through unknownWord.
uint32_t parseVerboseFlags(const char* text, const char*& unknownWord);

// The core of the calling thread, found through its current collector.
VMCore* currentCore();

// The native stack check of deeply recursive native code: the thread's
// current toplevel is recorded first, and a stack pointer below the core's
// checked limit is handled as a stack overflow.
void setNativeStackToplevel(Toplevel* toplevel);
void nativeStackCheck();

// The memory profiler of the calling thread's collector: a profiler is
// installed only when none is; none removes it.
void setAllocationProfiler(gc::AllocationProfiler* profiler);
gc::AllocationProfiler* currentAllocationProfiler();
void profileAllocation(const void* pointer, uint64_t size);
void profileDeallocation(const void* pointer, uint64_t size);

// The core constants in the order they are interned at construction.
enum class CoreString : int32_t {
    Constructor,
    Undefined,
    Null,
    True,
    False,
    ToString,
    ToLocaleString,
    ValueOf,
    Value,
    Length,
    Object,
    Boolean,
    Void,
    Number,
    String,
    Xml,
    Function,
    Global,
    Callee,
    Uri,
    Prefix,
    NeedsDxns,
    Version,
    Anonymous,
    LittleEndian,
    BigEndian,
    Parent,
    Attribute,
    Comment,
    ProcessingInstruction,
    Element,
    Text,
    AttributeAdded,
    AttributeRemoved,
    AttributeChanged,
    NodeAdded,
    NodeRemoved,
    NodeChanged,
    NamespaceAdded,
    NamespaceRemoved,
    NamespaceSet,
    NameSet,
    TextSet,
    LocalName,
    Index,
    Input,
    EmptyCtor,
    Math,
    NumberClass,
    Asterisk,
    Colon,
    Underscore,
    XmlNamespaceUri,
    Zero,
    ClassDollar,
    VectorNumber,
    VectorInt,
    VectorUint,
    VectorAny,
    ExecPolicy,
    Osr,
    WorkerNone,
    WorkerNew,
    WorkerCanStart,
    WorkerStarting,
    WorkerRunning,
    WorkerFinishing,
    WorkerTerminated,
    WorkerFailed,
    WorkerAborted,
    WorkerException,
    Count,
};

// One script virtual machine over one collector. The constructor builds the
// intern tables and constant strings; initialize then creates the execution
// manager, the debugger and the default compatibility record and loads the
// builtin block. The core is a root: the collector scans its memory, so
// every pointer it holds keeps its target alive. The embedder derives from it
// and supplies the pure operations.
class VMCore : public gc::GCRoot, public gc::AttachedCore {
public:
    static constexpr int32_t kApiVersionCount = 51;
    static constexpr int32_t kInitialTableSize = 1024;
    static constexpr uint32_t kApiMarkBase = 0xE294;

    VMCore(gc::GC* collector, int32_t apiSeries);
    ~VMCore() override;
    VMCore(const VMCore&) = delete;
    VMCore& operator=(const VMCore&) = delete;

    // Cores live in the page heap's manual allocator, so that the root
    // covers the whole object.
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    void initialize(int32_t embedderWord);

    // --- scripts: the loading steps of vm/exec/ScriptLoader, offered on the core ---
    // The first toplevel over the parsed builtin block.
    Toplevel* createToplevel(CodeContextFactory* factory);
    // Parses a compiled-block stub into the domain environment's domain and prepares its
    // scripts; answers the main script's environment, not run yet.
    ScriptInitEnv* handleActionBlock(const uint8_t* bytes, uint32_t length, Toplevel* toplevel, DomainEnv* domainEnv,
                                     CodeContext* codeContext, int32_t apiVersion);
    ScriptInitEnv* prepareScripts(Toplevel* toplevel, BlockEnv* blockEnv);
    ScriptInitEnv* newScriptEnv(Toplevel* toplevel, BlockEnv* blockEnv, Traits* scriptTraits);
    VTable* newVTable(Traits* traits, VTable* base, Toplevel* toplevel);
    // Watches a new pool without keeping it alive: the sweep that finds it dying first gives the
    // strings made from its constants their own text, since they may outlive the block's bytes.
    void addLivePool(PoolObject* pool);

    // --- embedder interface ---
    virtual void onFirstTryFrame() {}
    virtual uintptr_t stackBase() { return 0; }
    virtual void setStackBase(uintptr_t) {}
    virtual void onCatch(int32_t) {}
    virtual ExecutionManager* createExecutionManager(int32_t embedderWord);
    virtual VMDebugger* createDebugger(int32_t) { return nullptr; }
    virtual void* createProfiler() { return nullptr; }
    virtual gc::SamplerHooks* createSampler() { return nullptr; }
    virtual void presweep();
    virtual void postsweep() {}
    virtual void idleHook() {}
    virtual String* domainName(Domain* domain);
    virtual Toplevel* newToplevel(BlockEnv* blockEnv) = 0;
    virtual CompatibilityFlags* newCompatibilityFlags(int32_t version);
    virtual int32_t defaultApiVersion() = 0;
    [[noreturn]] virtual void interrupt(Toplevel* toplevel, int32_t kind) = 0;
    [[noreturn]] virtual void stackOverflow(Toplevel* toplevel) = 0;
    // Called instead of stackOverflow when a check fails above the stack limit: an embedder that
    // raised the checked limit hears every check until the stack has come back.
    virtual void checkStackHeadroom() {}
    virtual String* errorMessage(int32_t errorId);
    virtual int32_t messageLanguage();
    virtual void* isolateDetail() { return nullptr; }
    virtual int32_t furtherQuery() { return -1; }
    // The seam through which initialize loads the builtin block; tests give
    // the core a fixture block and tables here.
    virtual void loadBuiltinBlock() {}

    // --- gc::AttachedCore ---
    uintptr_t saveStateOnEnter() override { return 0; }
    void collectorEntered() override {}
    void restoreStateOnExit(uintptr_t) override {}

    gc::GC* collector() const { return gc_; }

    // --- strings ---
    String* createStringLatin1(const char* text, int32_t length = -1, int32_t width = -1, bool isStatic = false);
    String* newStringLatin1(const char* text, int32_t length = -1) { return createStringLatin1(text, length); }
    String* newConstantString(const char* text) { return createStringLatin1(text, -1, -1, true); }
    String* createStringUTF8(const uint8_t* bytes, int32_t length, int32_t width, bool isStatic, bool strict);
    String* newStringUTF8(const uint8_t* bytes, int32_t length, bool strict = false);
    String* newStringFromCString(const char* text);
    String* createStringUTF16(const char16_t* units, int32_t length, int32_t width, bool isStatic, bool strict);
    String* newStringUTF16(const char16_t* units, int32_t length, bool strict = false);
    String* newStringUTF16Ordered(bool machineOrder, const char16_t* units, int32_t count, bool strict);
    String* intToString(int32_t value);
    String* uintToString(uint32_t value);
    String* doubleToString(double value);
    String* formatDouble(double value, int32_t mode, int32_t count);
    String* concatStrings(String* a, String* b);
    String* emptyString() const { return empty_; }
    String* oneCharString(uint32_t c) const { return oneChar_[c]; }
    String* constant(CoreString which) const { return constants_[int32_t(which)]; }

    // --- interning ---
    String* internString(String* string);
    String* internIfNeeded(String* string);
    String* internStringLatin1(const char* text, int32_t length = -1);
    String* internStringUTF16(const char16_t* units, int32_t length = -1);
    String* internStringUTF8(const uint8_t* bytes, int32_t length, int32_t width = -1, bool strict = false);
    // The text is kept, not copied: only for text that lives as long as the process (literals).
    String* internConstantString(const char* text);
    // The same for ASCII text that lives as long as the caller sees to (a block's bytes); null for
    // any other text. Nothing is allocated when the text is interned already.
    String* internStaticAscii(const uint8_t* bytes, int32_t length);
    String* internSubstring(String* string, int32_t start, int32_t end);
    String* internInt(int32_t value);
    String* internUint(uint32_t value);
    String* internDouble(double value);
    bool findInternedUint(uint32_t value, String*& result);
    String* findInternedUTF8(const uint8_t* bytes, int32_t length);
    void rebuildInternTable(int32_t newSize);
    int32_t stringCount() const { return stringCount_; }
    int32_t deletedCount() const { return deletedCount_; }
    int32_t stringTableSize() const { return stringTableSize_; }

    Namespace* internNamespace(Namespace* ns);
    // The interned public namespace of the URI and API version; only public ones are versioned.
    Namespace* findNamespace(Atom uri, int32_t apiVersion);
    Namespace* newNamespace(String* uri, int32_t kind, int32_t apiIndex);
    Namespace* newNamespaceAllVersions(String* uri, int32_t kind);
    Namespace* newNamespaceFromAtom(Atom uri, int32_t kind);
    // None for a non-empty prefix with the empty URI (error 1098 for the caller).
    Namespace* newNamespaceWithPrefix(Atom prefix, Atom uri, int32_t kind);
    void setDefaultXmlNamespace(MethodFrame* frame, String* uri);
    void setDefaultXmlNamespace(MethodFrame* frame, Atom uri);
    Namespace* publicNamespace() const { return publicNamespace_; }
    Namespace* publicNamespaceFor(int32_t apiIndex) const { return publicNamespaces_[apiIndex]; }
    Namespace* currentPublicNamespace();
    Namespace* versionedNamespace(Namespace* ns, int32_t apiIndex);
    bool isVersionedUri(String* uri);
    void addVersionedUris(const char* const* uris);
    bool stripApiMark(String*& uri, int32_t& apiIndex);
    bool isApiVisible(const Namespace* ns);
    int32_t apiOf(int32_t apiIndex) const;
    int32_t namespaceCount() const { return namespaceCount_; }

    // --- atoms ---
    static Atom intToAtom(int32_t value) { return integerAtom(value); }
    static Atom uintToAtom(uint32_t value) { return integerAtom(int64_t(value)); }
    Atom doubleToAtom(double value);
    Atom allocDouble(double value);
    // The same, boxing into spare when it is not 0: a double box that nothing but the caller holds.
    Atom doubleToAtom(double value, Atom spare);
    Atom allocDouble(double value, Atom spare);
    Atom booleanAtom(Atom atom);
    Atom nanAtom() const { return nanAtom_; }
    String* atomToString(Atom atom);
    String* atomToStringOrNull(Atom atom);
    String* internAtom(Atom atom);
    double atomToNumber(Atom atom);
    Atom toNumberAtom(Atom atom);
    Atom toPrimitive(Atom atom);
    bool atomToBoolean(Atom atom);
    int32_t atomToInt32(Atom atom);
    Atom atomToInt32Plus(Atom atom, int32_t b);
    Atom atomIncrement(Atom atom, int32_t b);
    Atom equals(Atom a, Atom b);
    Atom strictEquals(Atom a, Atom b);
    Atom compareLessThan(Atom a, Atom b);
    String* typeOf(Atom atom);
    String* escapeElementText(String* text, bool trim);
    String* escapeAttributeValue(Atom atom);
    bool isXMLName(Atom atom);
    // The "is" test of a value against a type (none: any type).
    bool atomIsType(Atom atom, Traits* type);

    // --- errors ---
    String* findMessage(int32_t errorId);
    String* formatErrorMessage(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    String* formatAtom(Atom atom);
    String* formatMultiname(const Multiname* name);
    // "*" for none; "class " and the instance type's name for a class type;
    // the URI and "." in front when it is not empty.
    String* formatTypeName(const Traits* traits);
    String* formatMethodName(const MethodInfo* method);
    void writeMethodName(TextWriter& writer, const MethodInfo* method);
    [[noreturn]] void throwErrorOfClass(VMObject* errorClass, int32_t errorId, String* a1 = nullptr,
                                        String* a2 = nullptr, String* a3 = nullptr);
    // Until the toplevel owns the builtin classes: the error classes by index.
    void setErrorClass(BuiltinErrorClass which, VMObject* errorClass);
    [[noreturn]] void throwErrorOfType(BuiltinErrorClass which, int32_t errorId, String* a1 = nullptr,
                                       String* a2 = nullptr, String* a3 = nullptr);
    [[noreturn]] void throwTypeError(int32_t errorId, String* a1 = nullptr, String* a2 = nullptr)
    {
        throwErrorOfType(BuiltinErrorClass::TypeError, errorId, a1, a2);
    }
    [[noreturn]] void throwAtom(Atom atom);
    [[noreturn]] void throwException(Exception* exception);

    // --- exceptions and frames ---
    bool willBeCaught(Exception* exception);
    // The first handler of the method whose range holds the code position and whose type takes the
    // value (index -1 and none when there is none, always for an uncatchable exception).
    ExceptionHandler* findExceptionHandler(MethodInfo* method, int32_t position, Exception* exception,
                                           int32_t& index);
    // The handler, or the exception thrown on when the method has none for it.
    ExceptionHandler* findHandlerOrRethrow(MethodInfo* method, int32_t position, Exception* exception);
    StackTrace* newStackTrace();
    bool noScriptRunning() const;
    // The methods of the running method-environment records, innermost first, at most capacity of
    // them; answers their count, capacity + 1 when more remain.
    int32_t collectRunningMethods(MethodInfo** methods, int32_t capacity) const;
    CompatibilityFlags* currentCompatibility();
    int32_t currentApiVersion();
    CodeContext* findCurrentCodeContext();
    Namespace* defaultXmlNamespace();
    // Asked at every call's entry and exit: nothing but two tests while no sampler is on.
    void takeDueSamples()
    {
        if (telemetrySampler || sampler)
            takeSamples();
    }

    // --- options, caches, interrupts ---
    bool isVerbose(uint32_t bits, const MethodInfo* method = nullptr);
    void setCacheSize(const CacheSizes& sizes);
    void flushCaches();
    void setConsoleSink(ConsoleSink* sink) { console.setSink(sink); }
    void setTelemetrySampler(TelemetrySampleHook* hook)
    {
        telemetrySampler = hook;
        hasTelemetrySampler = hook != nullptr;
        sampleRequested.store(0);
    }
    void requestSample() { sampleRequested.store(1); }
    void clearSampleRequest() { sampleRequested.store(0); }
    void setStackLimit(uintptr_t limit);
    void requestInterrupt(int32_t kind);
    void clearInterruptRequest() { interruptRequest.store(0); }
    void handleStackCheckFailure(Toplevel* toplevel);
    void serviceInterrupt(Toplevel* toplevel, bool interruptible);
    // The poll at the loop back-edges of compiled methods: serves a pending interrupt, except in
    // the builtin block's methods, which always run to their end.
    void checkInterrupt(MethodEnv* env);

    // Regular-expression cache: a hit answers the entry; a miss clears the
    // oldest entry for the caller to fill; null while disabled.
    struct RegExpCacheEntry {
        String* pattern;
        String* flags;
        void* compiled;
        uint32_t stamp;
        uint32_t uses;
    };
    RegExpCacheEntry* lookupRegExp(String* pattern, String* flags, bool& hit);
    bool hasRegExp(String* pattern, String* flags) const;

    // --- state the rest of the VM reads and writes ---
    gc::SamplerHooks* sampler = nullptr;
    uintptr_t checkedStackLimit = 0;
    uintptr_t stackLimit = 0;
    AtomicWord interruptRequest;
    AtomicWord deferredInterrupt;
    MethodFrame* methodFrameChain = nullptr;
    AtomicWord sampleRequested;
    bool hasTelemetrySampler = false;
    TelemetrySampleHook* telemetrySampler = nullptr;
    int32_t apiSeries;
    int32_t apiSeriesMask;
    TextWriter console;
    int32_t messageLanguage_ = -1;
    bool reportCaughtExceptions = false;
    VMOptions options;
    ExecutionManager* executionManager = nullptr;
    ScriptStackNode* scriptStackHead = nullptr;
    TryFrame* innermostTryFrame = nullptr;
    VMDebugger* debugger = nullptr;
    void* profiler = nullptr;
    BoundedCache* bindingsCache = nullptr;
    BoundedCache* metadataCache = nullptr;
    BoundedCache* signatureCache = nullptr;
    CompatibilityFlags* defaultCompatibility = nullptr;
    Domain* builtinDomain = nullptr;
    // The type state the block parser and the type model share (builtin types, definition lookup).
    CoreTypes* types = nullptr;
    // A collected one-word record naming this core, for records that must
    // find the core without keeping it in their own memory.
    VMCore** coreHandle = nullptr;
    WeakRefList<DomainEnv> domainEnvs;
    // The isolate this core runs and its objects for shared native objects;
    // set by Aggregate::attachCore, null for a core outside every isolate.
    IsolateLink* isolateLink = nullptr;
    Exception* currentException = nullptr;
    using MethodNameWriter = void (*)(TextWriter& writer, const MethodInfo* method);
    // How stack traces and messages print a method; tests stand in their own.
    MethodNameWriter methodNameWriter;
    // Loose equality of values that the core does not model itself (XML and XMLList): answers
    // 1 or 0, or -1 when neither operand is such a value. Installed by the layer that owns them.
    using ObjectEqualityHook = int32_t (*)(VMCore* core, Atom a, Atom b);
    ObjectEqualityHook objectEquality = nullptr;
    // The embedder's main movie is newer than version 9 (XML text conversions depend on it).
    bool mainMovieAboveVersion9 = false;

private:
    void takeSamples();
    struct Presweeper;
    struct LivePool;
    void sweepLivePools();
    void freeLivePools();
    String* internStatic(const char* text, int32_t length, bool ascii);
    template <class Matches>
    int32_t findSlot(int32_t hash, Matches matches);
    String* insertAt(int32_t slot, String* string);
    void sweepInternTables();
    void rebuildNamespaceTable(int32_t newSize);
    bool compareNumbers(Atom a, Atom b) const;
    String* internDecimal(uint32_t value);
    String* decimalString(uint32_t magnitude, bool negative);

    gc::GC* gc_;
    Presweeper* presweeper_ = nullptr;
    // Records in the page heap's manual allocator, which the collector does not scan.
    LivePool* livePools_ = nullptr;
    String** stringTable_ = nullptr;
    int32_t stringTableSize_ = kInitialTableSize;
    int32_t stringCount_ = 0;
    int32_t deletedCount_ = 0;
    Namespace** namespaceTable_ = nullptr;
    int32_t namespaceTableSize_ = kInitialTableSize;
    int32_t namespaceCount_ = 0;
    RCList<String> versionedUris_;
    // The rules of options.verboseOnly, parsed at the first query that needs them.
    UnmanagedPointerList<MethodFilter> verboseFilters_;
    String* constants_[int32_t(CoreString::Count)] = {};
    String* oneChar_[128] = {};
    String* booleanStrings_[2] = {};
    String* empty_ = nullptr;
    Atom nanAtom_ = 0;
    Namespace* publicNamespace_ = nullptr;
    Namespace* publicNamespaces_[kApiVersionCount] = {};
    VMObject* errorClasses_[33] = {};
    RegExpCacheEntry regExpCache_[4] = {};
    uint32_t regExpLookups_ = 0;
    uint32_t regExpSingleUse_ = 0;
    uint32_t regExpReuses_ = 0;
    bool regExpDisabled_ = false;
};

} // namespace vm
