#pragma once

#include "gc/GCEventListener.h"
#include "legacy/HeldValue.h"
#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/QuillScriptStack.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "legacy/ScriptAtom.h"
#include "player/TRandomFast.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace display {
class SObject;
struct MATRIX;
struct SRECT;
}

namespace legacy {
class ExternalInterfaceHost;
class ExternalInterfaceRegistry;
class LegacySharedObject;
class LegacyTextFields;
class LegacyTextMeasure;
class ScriptObject;
struct ScriptSlot;
}

namespace storage {
class SharedObjectCore;
}

namespace player {

struct Capabilities;
class DateTimeSource;
class LegacyStage;
class LegacyFileReferences;
class LegacyLocalConnections;
class LegacyXmlSockets;
class LegacyNetConnections;
class RemotingConnection;

// A security context as first-generation code sees it: the domain that decides access, the root
// clip that `_root` names, the global object and the class registry of the domain.
struct LegacySecurityContext {
    int domain = 0;
    bool trusted = false;
    // Paths from this context may not name levels.
    bool barsLevels = false;
    // A reference (it finds nothing once the clip is gone and no clip stands at its path).
    legacy::HeldValue rootClip;
    legacy::HeldScriptObject globalObject;
    // Linkage name to class function.
    std::unordered_map<std::string, legacy::HeldScriptObject> classRegistry;
};

// The byte-code side of a script function: what a call needs to set up its activation.
struct LegacyFunctionCode {
    struct Parameter {
        std::string name;
        // Non-zero: the register the argument goes to.
        std::uint8_t registerNumber = 0;
    };
    enum PreloadFlag : std::uint16_t {
        kPreloadThis = 0x01,
        kSuppressThis = 0x02,
        kPreloadArguments = 0x04,
        kSuppressArguments = 0x08,
        kPreloadSuper = 0x10,
        kSuppressSuper = 0x20,
        kPreloadRoot = 0x40,
        kPreloadParent = 0x80,
        kPreloadGlobal = 0x100,
    };
    // Format version of the defining movie.
    int version = 6;
    // Zero for the form without registers.
    std::uint8_t registerCount = 0;
    std::uint16_t flags = 0;
    std::vector<Parameter> parameters;
    // A reference to the clip whose timeline defined the function, traced through the function
    // object: a function kept past its clip runs on the clip at that clip's path, or on none.
    legacy::ScriptAtom definingClip = legacy::ScriptAtom::undefined();
    // The scope the function captured (version 6 and later): the function object that owns the
    // code counts and traces it, so a scope lives as long as a function reaches it.
    std::vector<legacy::ScriptObject*> scope;
    std::int32_t bodyPosition = 0;
    std::int32_t bodyLength = 0;
};

// A script function body queued by a call, with the activation made for it. No interpreter for
// first-generation byte code exists: queued bodies are kept for whoever runs them.
struct QueuedLegacyCall {
    const LegacyFunctionCode* code = nullptr;
    legacy::HeldScriptObject callee;
    legacy::HeldValue thisValue;
    legacy::HeldScriptObject activation;
    legacy::HeldScriptObject argumentsObject;
    std::vector<legacy::HeldValue> registers;
    std::vector<legacy::HeldScriptObject> scope;
    // A reference to the clip the body runs on.
    legacy::HeldValue targetClip;
    // 1 a call, 2 a construction.
    int kind = 1;
};

// A call made on another thread while the debugger service thread runs, kept to be run later.
struct DeferredLegacyCall {
    // A clip's object as a reference, which holds it weakly: a call on a clip gone (and not put
    // back at its path) is skipped.
    legacy::HeldValue thisValue;
    legacy::HeldScriptObject functionObject;
    legacy::HeldValue function;
    std::vector<legacy::HeldValue> arguments;
    bool construct = false;
    bool done = false;
    bool cancelled = false;
};

// The player's first-generation script side: value rules by content version, target paths,
// member lookup with its visibility and prototype rules, the numbered display properties,
// function calls, the global object and its classes. Objects come from a `LegacyContext`; the
// display tree is reached through `LegacyStage`.
class LegacyRuntime final : public legacy::LegacyPlayerServices, public legacy::LegacyNativeHost {
    // First of the members: whatever holds its values (the action stack among them) goes before it.
    std::unique_ptr<legacy::LegacyContext> context_;

public:
    using ScriptAtom = legacy::ScriptAtom;
    using ScriptObject = legacy::ScriptObject;
    using SObject = display::SObject;

    static constexpr int kMaxScopeDepth = 16;
    static constexpr int kMaxPrototypeLevels = 256;
    static constexpr int kMaxGetterDepth = 64;
    static constexpr std::size_t kMaxDeferredCalls = 2048;
    static constexpr int kMaxSegmentLength = 127;
    static constexpr int32_t kGlobalLevel = 15999;
    static constexpr int32_t kFirstReservedLevel = 2130706429;
    static constexpr int kPropertyCount = 22;
    // Flags of `resolveTargetPath`.
    enum PathFlag : int { kNoColonSeparator = 1, kDisplayObjectsOnly = 2 };
    // Flags of `getMember`.
    enum MemberFlag : int { kConsultResolve = 1, kReportOwner = 2 };
    // Stage quality flags: level in bits 0-2.
    enum QualityFlag : int { kQualityAuto = 0x08, kQualityBest = 0x10, kQualityLinear = 0x20 };

    // The context's collector never collects unless the settings say otherwise.
    LegacyRuntime(LegacyStage& stage, int rootVersion, const gc::CollectorSettings& settings = legacy::LegacyContext::keptSettings());
    ~LegacyRuntime() override;
    LegacyRuntime(const LegacyRuntime&) = delete;
    LegacyRuntime& operator=(const LegacyRuntime&) = delete;

    legacy::LegacyContext& context() override { return *context_; }
    LegacyStage& stage() { return stage_; }
    LegacyXmlSockets& xmlSockets();
    LegacyNetConnections& netConnections();
    // The frame's remoting calls go out, before the player sends its queued requests.
    void flushRemoting();
    // The remoting connection whose request answers into the receiving object; null for none.
    RemotingConnection* remotingAnswering(const void* receiver) const;
    LegacyLocalConnections& localConnections();
    LegacyFileReferences& fileReferences();
    // The player's network tick: the XML sockets' connect attempts, the local connections and the
    // file references' failures found at the call.
    void networkTick();

    // ---- Version rules ----

    // Format version of the movie whose rules govern running code (case of names, rule set 7).
    void setVersionMovieVersion(int version);
    int versionMovieVersion() const { return versionMovieVersion_; }
    // Content version of the running action context; -1 when none runs.
    int actionContextVersion = -1;
    int effectiveContentVersion() const override { return actionContextVersion >= 0 ? actionContextVersion : versionMovieVersion_; }
    bool versionSixOrLater() const { return actionContextVersion < 0 || actionContextVersion >= 6; }

    // LegacyPlayerServices: value rules and conversions
    bool versionSevenRules() const override { return versionMovieVersion_ >= 7; }
    bool versionFourRules() const override { return actionContextVersion >= 0 && actionContextVersion < 5; }
    double toNumber(ScriptAtom value) override { return toNumber(value, false); }
    char* targetPath(ScriptAtom displayObject) override;
    ScriptObject* clipObjectAtPath(const char* path) override;
    char* stringWrapperText(ScriptAtom object) override;
    ScriptAtom callToString(ScriptAtom object) override;
    bool isFunction(ScriptAtom object) override;
    char* multiByteString(ScriptAtom text) override;
    const void* foldedKey(ScriptAtom name) override;

    // ---- Values ----

    ScriptAtom name(const char* text) { return context_->internUtf8Name(text); }
    ScriptAtom string(const char* text) override { return context_->makeStringFromChars(text); }
    ScriptAtom number(double value) override { return context_->makeNumber(value); }
    static ScriptAtom objectValue(const ScriptObject* object) { return legacy::LegacyContext::objectAtom(object); }
    // A reference to a display object holds the object's script object (made on first use) weakly
    // with the object's target path: once the display object has gone, the one at that path, if
    // any, takes its place.
    ScriptAtom displayObjectValue(SObject* object);
    // The display object a reference designates, or an object value's own.
    static SObject* toDisplayObject(ScriptAtom value);
    // The text of a value by the content's rules.
    std::string toText(ScriptAtom value) override;

    // hint: 0 default, 1 number, 2 string. False when the result is still an object.
    bool toPrimitive(ScriptAtom value, ScriptAtom& out, int hint);
    bool valuesEqual(ScriptAtom a, ScriptAtom b);
    bool boxValue(ScriptAtom value, ScriptAtom& out);
    double toNumber(ScriptAtom value, bool forceNaN) override;
    ScriptObject* atomToObject(ScriptAtom value);
    bool toObjectAtom(ScriptAtom value, ScriptAtom& out);
    bool readRectXYWH(ScriptAtom object, display::SRECT& out) override;
    bool safeToRect(ScriptAtom object, display::SRECT& out);
    bool readColorTransform(ScriptAtom object, double (&out)[8]);
    bool readMatrix(ScriptAtom object, display::MATRIX& out) override;
    bool readPoint(ScriptAtom object, int32_t (&out)[2]) override;
    // A script object argument gives 0 with a message; every other value its integer.
    int32_t argumentToInteger(ScriptAtom value);

    // The legacy value stack: popping an empty stack gives undefined.
    legacy::QuillScriptStack actionStack;
    void push(ScriptAtom value) { actionStack.push(value); }
    ScriptAtom pop();
    // Pushes a value handed to another context: objects the caller may not read become null.
    void pushArgument(ScriptAtom value);
    bool broadcastMessage(ScriptObject* object, ScriptAtom message, const ScriptAtom* arguments, int count, bool checkAccess);
    bool broadcastByName(ScriptObject* object, const char* message, const ScriptAtom* arguments, int count, bool checkAccess);

    // ---- Security ----

    // The context that decides access, and the one whose root paths start from.
    LegacySecurityContext* securityContext = nullptr;
    LegacySecurityContext* secondSecurityContext = nullptr;
    LegacySecurityContext* contextOfDomain(int domain);
    // The context of a domain whose content the player loaded; the known one when it exists.
    LegacySecurityContext* addSecurityContext(int domain, bool trusted);
    // The running code belongs to a trusted domain (the maintenance natives' condition): a
    // context of its own says so, else the runtime's own does, whose code acts for the root
    // movie's content and so is trusted with it.
    bool callerTrusted();
    // access: 0 read, 1 write, 2 unchecked.
    bool canAccessObject(ScriptObject* object, int access) override;
    bool crossContextAccess(ScriptObject* object, int access);

    // ---- Target paths and variables ----

    // The clip's script object, made on first use.
    ScriptObject* clipObject(SObject* clip) override;
    // A display object goes away: its script object and cached paths are dropped.
    void forgetClip(const SObject* clip);
    // A member of the clip's script object (its prototypes included), read as the object's own
    // code would; false when the clip has no script object or the member is missing or undefined.
    bool readClipMember(const SObject& clip, const char* name, ScriptAtom& out);
    // The event-handler bits (the clip-event numbering) of the clip's script object and its
    // prototypes; 0 when it has none.
    uint32_t clipHandlerBits(const SObject& clip);
    // Names or places changed: every cached target path is recomputed on next use.
    void forgetCachedPaths();
    // Instance names compared by the case rule of the version movie.
    bool namesMatch(const std::string& a, const char* b) const;
    SObject* rootClipOfContext(bool fallback, LegacySecurityContext* context);
    SObject* levelRoot(int32_t level);
    int32_t levelOf(const SObject* clip);
    ScriptObject* resolveTargetPath(ScriptAtom start, const char* path, int flags, LegacySecurityContext* context);
    SObject* findTimelineByPath(SObject* start, const char* path, LegacySecurityContext* context);
    SObject* findTargetByPath(SObject* start, const char* path, int access, LegacySecurityContext* context);
    // -1 when the segment names no level.
    int32_t parseLevelNumber(const char* segment, bool lenient);
    // Position of the separator between target and variable, or -1.
    int variableSeparator(const std::string& path);
    // The clip the text names with its frame index, or null.
    SObject* frameTarget(const char* text, SObject* clip, int32_t& frame) override;
    std::vector<ScriptObject*> scopeChain(SObject* clip);
    // The running action context's scope list (entries that cannot be resolved are null).
    std::vector<legacy::HeldScriptObject> actionScope;
    bool hasActionScope = false;
    bool getVariableByPath(SObject* clip, const char* name, ScriptAtom& out, ScriptObject** owner, int flags);
    void setVariableByPath(SObject* clip, const char* name, ScriptAtom value);
    std::string getTargetPath(SObject* clip, char separator, int flags);
    // Assigns the members of a placement's init object to the clip: built-in property names
    // set the property, others become members of its script object.
    void applyVariables(SObject* clip, ScriptObject* pending) override;
    // The variable's value as text; false when the variable is not found.
    bool getVariableText(SObject* clip, const char* name, std::string& out);
    // Sets the variable to the text, decoded by the clip's movie version.
    void setVariableText(SObject* clip, const char* name, const char* value);
    // A copy of a clip below its movie's root at a depth of its parent (0 to 2130706428), with
    // the init object's members applied; null when refused or nothing was placed.
    SObject* duplicateClip(SObject* clip, const char* newName, int32_t depth, ScriptObject* initObject) override;
    void removeClip(SObject* clip) override;

    // ---- Members and properties ----

    bool getMember(ScriptObject* object, ScriptAtom name, ScriptAtom& out, int flags, ScriptObject** owner);
    bool getMemberV7(ScriptObject* object, ScriptAtom name, ScriptAtom& out, int flags, ScriptObject** owner);
    bool getMemberByName(ScriptObject* object, const char* name, ScriptAtom& out, int flags = 0, ScriptObject** owner = nullptr);
    bool getProperty(SObject* clip, int index, ScriptAtom& out);
    double propertyNumber(SObject* clip, int index);
    void setProperty(SObject* clip, int index, ScriptAtom value);
    void setPropertyNumber(SObject* clip, int index, double value);
    // 0 ("_x") to 21 ("_ymouse"), or -1.
    int propertyIndex(ScriptAtom name);
    static const char* propertyNameAt(int index);
    void setQualityByName(const char* name);
    const char* qualityName() const;
    int qualityFlags = 2;
    bool suppressGetters = false;
    bool scriptAborted = false;
    int soundBufferTime = 5;
    bool lockRootOverride = false;
    // Pointer position on the stage, in twips.
    int32_t pointerX = 0;
    int32_t pointerY = 0;

    // ---- Calls ----

    int maxCallDepth = 256;
    int actionDepth = 0;
    int scriptNesting = 0;
    // Set while the debugger service thread runs and calls from other threads must wait.
    bool deferCalls = false;
    // function: a name looked up on `thisObject` (or as a variable from `clip`), else a value.
    bool callLegacyFunction(ScriptObject* thisObject, SObject* clip, ScriptAtom function, int argumentCount, bool construct,
                            ScriptObject* functionObject);
    bool callMethodByName(ScriptObject* object, const char* method, int argumentCount);
    std::vector<QueuedLegacyCall> queuedCalls;
    std::vector<DeferredLegacyCall> deferredCalls;
    void runDeferredCalls(bool debuggerActive);
    // A script function object over its byte-code record.
    ScriptObject* newScriptFunction(std::unique_ptr<LegacyFunctionCode> code);
    static const LegacyFunctionCode* functionCode(const ScriptObject* function);
    // Calls `method` on the object at `objectPath` of every context's global object.
    bool broadcastToGlobals(const char* objectPath, const char* method, const ScriptAtom* arguments, int count);
    // Faults of legacy calls; counted so callers can see them.
    int scriptFaults = 0;
    std::vector<std::string> traceLines;
    std::vector<std::string> debuggerErrors;

    // ---- Global object and classes ----

    ScriptObject* getGlobalObject();
    // The global objects of every security context, the current one's first.
    std::vector<ScriptObject*> globalObjects();
    ScriptObject* newScriptObject(int kind = 0);
    ScriptObject* newArray(int32_t length);
    ScriptObject* newArray() override { return newArray(0); }
    ScriptObject* makeNativeClass(legacy::NativeFunction constructor, int32_t word, ScriptObject** prototype);
    void defineNativeFunction(ScriptObject* object, const char* name, legacy::NativeFunction native, int32_t word);
    void linkToClass(ScriptObject* object, const char* className, bool hidden);
    bool registerClass(const char* linkageName, ScriptObject* classFunction);

    // LegacyPlayerServices: what the object model's formats ask of the running player.
    ScriptObject* registeredClass(const char* linkageName) override;
    void setClassByName(ScriptObject* object, const char* className) override { linkToClass(object, className, true); }
    void defineXmlNodeProperties(ScriptObject* object) override;
    // A native answers at once; a script function's call joins the queued calls and answers
    // undefined here.
    bool callFunction(ScriptObject* function, ScriptObject* thisObject, const ScriptAtom* arguments, int argumentCount,
                      ScriptAtom& result) override;
    bool callGlobal(const char* name, ScriptAtom& result) override;
    bool getVariableByPath(void* displayObject, const char* path, ScriptAtom& out) override
    {
        return getVariableByPath(static_cast<SObject*>(displayObject), path, out, nullptr, 0);
    }
    // Faults when the call aborts script (a call stack too deep).
    bool construct(ScriptObject* classFunction, ScriptAtom& instance) override;
    // A new instance of the class made with the arguments; false when the call aborts script.
    bool construct(ScriptObject* classFunction, const ScriptAtom* arguments, int count, ScriptAtom& instance);
    int timezoneOffsetMinutes(double time) override;
    // No debugger can stop this player: the fault is counted and script runs on.
    void handleScriptFault(ScriptAtom) override { ++scriptFaults; }
    // Goes to the player's debugger session once the global object is built (its own objects'
    // prototypes are no news to a debugger).
    void reportAccessors(ScriptObject* object) override;
    void objectCreated(ScriptObject* object) override;
    void memberAssigned(ScriptObject* object, legacy::ScriptSlot& slot, bool created) override;
    void memberDeleted(ScriptObject* object, ScriptAtom name) override;
    // The XML classes' natives (class 253): constructors, node and document methods.
    static void xmlNative(legacy::LegacyNativeCall& call);
    // The TextFormat natives (class 110): the constructor, the property methods and getTextExtent.
    static void textFormatNative(legacy::LegacyNativeCall& call);
    // The text-field engine's measurement for getTextExtent; null while the player has none.
    legacy::LegacyTextMeasure* textMeasure = nullptr;
    // LegacyNativeHost: what the display natives ask of the runtime.
    bool toBooleanValue(ScriptAtom value) override;
    int32_t toInteger(ScriptAtom value) override { return legacy::atomToInteger(*this, value); }
    ScriptObject* newPlainObject() override;
    bool readMember(ScriptObject* object, const char* name, ScriptAtom& out) override { return getMemberByName(object, name, out); }
    void defineNativeAccessorList(ScriptObject* prototype, const char* const* names, std::size_t count, int32_t base,
                                  legacy::NativeFunction dispatcher) override;
    ScriptAtom constructByPath(const char* path, const ScriptAtom* arguments, int count) override;
    display::SCharacter* exportedCharacter(const std::string& name) override;
    SObject* clipOfTarget(ScriptAtom target) override;
    // The calling code's context is the root's, trusted, or of the root's domain.
    bool callerMayAccessRoot() override;
    SObject* rootMovieClip() override { return levelRoot(0); }
    bool callMethod(ScriptObject* object, const char* method, const ScriptAtom* arguments, int count) override;
    legacy::LegacyDisplayHost& displayHost() override;
    ScriptAtom displayObjectReference(SObject* node) override { return displayObjectValue(node); }
    legacy::LegacyTextFields& textFields() override { return *textFields_; }
    bool outsideActions() const override { return actionContextVersion < 0; }
    bool mayAccess(SObject* node) override { return node && canAccessObject(clipObject(node), 0); }
    const void* securityContextOf(ScriptObject* object) override;
    // A connected debugger hears of the URL of the content refused.
    void reportDeniedAccess(SObject* node) override;
    // A field's variable is found from the timeline the field stands on.
    bool variableText(SObject* field, const std::string& name, std::string& out) override;
    void setVariableText(SObject* field, const std::string& name, const std::string& text) override;
    ScriptObject* newTextFormat() override;
    legacy::LegacyTextFormat* textFormatOf(ScriptObject* object) override;
    // The class constructor of a clip just placed; true when a class ran.
    bool runConstructor(SObject* clip);
    // Fills the capabilities object from the player's record ("Query").
    void refreshCapabilities(ScriptObject* capabilities);
    // Members of the capabilities object: hidden from enumeration, not deletable.
    static constexpr std::uint16_t kCapabilityAttributes = 3;
    void setCapabilityMembers(const Capabilities& record, const std::string& serverString, ScriptObject* capabilities);
    // The platform answers TLS support (true on the device).
    bool hasTls = true;
    // The SharedObject natives (class 2106): the store's operations by their codes (2 flush,
    // 3 close, 4 getSize, 5 setFps, 6 clear, 202/203 find, 204/205 create, 206 deleteAll,
    // 207 getDiskUsage). Connections are not offered: 0 and 1 do nothing.
    static void invokeSharedObject(legacy::LegacyNativeCall& call);
    // The Microphone natives (class 2104), answered by the player's microphones; nothing where
    // the player has none.
    static void microphoneNative(legacy::LegacyNativeCall& call);
    // The Camera natives (class 2102), answered by the player's camera list.
    static void cameraNative(legacy::LegacyNativeCall& call);
    // The external-interface natives (class 14): the container glue, callbacks and the text helpers.
    static void externalInterfaceNative(legacy::LegacyNativeCall& call);
    // The player's registry of callbacks offered to the container, made on first use.
    legacy::ExternalInterfaceRegistry& externalInterface();
    // The script VM goes: the callbacks its code registered leave the registry.
    void forgetScriptVmCallbacks();
    // After a frame's script: when members were stored or deleted since, every text field bound to
    // a variable shows the variable's text.
    void showChangedVariables();
    // The end of a frame: callbacks that a newer registration replaced are freed.
    void endFrame();
    // A status for System.onStatus (the global object's when there is no "System").
    void reportSystemStatus(const char* code, const char* level, const char* description);
    // Calls the object's method with the arguments; nothing when it has none.
    void callWithArguments(ScriptObject* object, const char* method, const legacy::HeldValues& arguments);
    void callWithArguments(ScriptObject* object, const char* method, std::initializer_list<ScriptAtom> arguments)
    {
        callWithArguments(object, method, legacy::HeldValues(*context_, arguments));
    }
    // The same, run as the code of the object's security domain (a device's event handlers).
    void callAsOwner(ScriptObject& object, const char* method, std::initializer_list<ScriptAtom> arguments);
    // The core native classes: property flags (1), conversions (3), native registration (4),
    // global text and number functions (100) and math (200).
    static void propertyFlagsNative(legacy::LegacyNativeCall& call);
    static void conversionNative(legacy::LegacyNativeCall& call);
    static void registrationNative(legacy::LegacyNativeCall& call);
    static void globalFunctionNative(legacy::LegacyNativeCall& call);
    static void mathNative(legacy::LegacyNativeCall& call);
    // Number (106) and Boolean (107): valueOf, toString (a radix for numbers) and the constructor
    // over the player's wrapper objects.
    static void numberNative(legacy::LegacyNativeCall& call);
    static void booleanNative(legacy::LegacyNativeCall& call);
    // The Array methods (class 252): push, pop, join, toString, sort and reverse.
    static void arrayNative(legacy::LegacyNativeCall& call);
    // The String methods (class 251): conversions, case, characters, search, substrings, split
    // and fromCharCode.
    static void stringNative(legacy::LegacyNativeCall& call);
    static void caseConversionNative(legacy::LegacyNativeCall& call);
    static void updateRequestNative(legacy::LegacyNativeCall& call);
    static void actionContextNative(legacy::LegacyNativeCall& call);
    static void keyNative(legacy::LegacyNativeCall& call);
    static void selectionNative(legacy::LegacyNativeCall& call);
    static void hostPageNative(legacy::LegacyNativeCall& call);
    static void trustedTextNative(legacy::LegacyNativeCall& call);
    // Class 2401, for trusted code: the player's local storage usage (207) and trimming it to its
    // limit (206).
    static void localStorageNative(legacy::LegacyNativeCall& call);
    static void pointerNative(legacy::LegacyNativeCall& call);
    // A new native function of the class's dispatcher and the method number into `out`; `out`
    // stays as it is for a class number the native class table does not hold.
    void makeNativeFunction(std::uint32_t classNumber, std::uint32_t method, bool withPrototype, ScriptAtom& out);
    // How often the native class table was searched: once per class number, known or not.
    int nativeClassTableScans() const { return nativeClassTableScans_; }
    // The 31-bit random source of Math.random.
    TRandomFast random;
    // The Date class's native: constructor (256), the function call, "UTC" (257) and the methods.
    static void dateNative(legacy::LegacyNativeCall& call);
    const DateTimeSource* timeSource;

private:
    struct MemberWalk;
    bool lookupMember(ScriptObject* object, ScriptAtom name, ScriptAtom& out, int flags, ScriptObject** owner, bool v7);
    bool clipSpecialMember(ScriptObject* object, SObject* clip, ScriptAtom name, ScriptAtom& out, bool v7, bool& failed);
    bool callGetter(ScriptObject* thisObject, ScriptObject* owner, legacy::ScriptSlot& slot, ScriptAtom& out, bool v7);
    bool slotVisible(const legacy::ScriptSlot& slot, bool v7) const;
    bool isContextRoot(SObject* clip);
    SObject* walkToRoot(SObject* clip);
    bool lockRootHonoured(SObject* clip);
    bool levelAllowed(int32_t level);
    // A construction makes its own `this` only with `newInstance`; otherwise it runs on `thisValue`.
    bool invokeFunction(ScriptObject* callee, ScriptAtom thisValue, SObject* clip, int count, bool construct, ScriptObject* owner,
                        bool newInstance);
    // The object a super object finally refers to, with the prototype levels its links add up to.
    static ScriptObject* superReferent(ScriptObject* object, int* levels = nullptr);
    // Where a member lookup on the object starts: for a super object, its referent's prototype
    // that many levels up. `referent` receives the object getters run on.
    static ScriptObject* lookupStart(ScriptObject* object, ScriptObject** referent = nullptr);
    void reportError(int kind, const char* text);
    bool createGlobalObject();
    void addGlobalClasses(ScriptObject* global);
    ScriptObject* makeArgumentsObject(ScriptObject* callee, const ScriptAtom* arguments, int count);

    std::unique_ptr<legacy::LegacyTextFields> textFields_;
    LegacyStage& stage_;
    int versionMovieVersion_;
    LegacySecurityContext ownContext_;
    std::vector<std::unique_ptr<LegacySecurityContext>> contexts_;
    std::unordered_map<const SObject*, legacy::HeldScriptObject> clipObjects_;
    std::unordered_map<const SObject*, std::string> pathCache_[2];
    // Class number to its native class table entry, -1 for a number the table does not hold.
    std::unordered_map<std::uint32_t, int> nativeClassCache_;
    int nativeClassTableScans_ = 0;
    bool buildingGlobal_ = false;
    ScriptObject* globalUnderConstruction_ = nullptr;
    // The shared objects content made, each over its script object; they leave the store (writing
    // what is pending) before the objects go.
    std::vector<std::unique_ptr<legacy::LegacySharedObject>> sharedObjects_;
    // A shared object whose script object a collection finds nothing else reaching keeps it
    // through that sweep and goes after it, writing what is pending and leaving the store.
    class SharedObjectRelease final : public gc::GCEventListener {
    public:
        explicit SharedObjectRelease(LegacyRuntime& runtime);
        void presweep() override;
        void postsweep() override;

    private:
        LegacyRuntime& runtime_;
        std::vector<const legacy::LegacySharedObject*> unreached_;
    };
    SharedObjectRelease sharedObjectRelease_{*this};
    std::unique_ptr<legacy::ExternalInterfaceHost> externalHost_;
    std::unique_ptr<legacy::ExternalInterfaceRegistry> externalInterface_;
    legacy::LegacySharedObject* sharedObjectOf(const ScriptObject* object) const;
    // Made on first use; it goes before the objects whose sockets it serves.
    std::unique_ptr<LegacyXmlSockets> xmlSockets_;
    std::unique_ptr<LegacyLocalConnections> localConnections_;
    std::unique_ptr<LegacyFileReferences> fileReferences_;
    std::unique_ptr<LegacyNetConnections> netConnections_;
    ScriptObject* scriptObjectOf(const storage::SharedObjectCore* core) const;
};

}  // namespace player
