#include "vm/types/MethodEnv.h"

#include "vm/abc/Multiname.h"
#include "vm/abc/Namespace.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/exec/Invoker.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/MethodSignature.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include "gc/DiagnosticsHooks.h"
#include "gc/GCWeakRef.h"

#include <cstring>

namespace vm {

MethodEnv::MethodEnv(MethodInfo* method, ScopeChain* scope) : method_(method), scope_(scope)
{
    VMCore* core = method->pool() ? method->pool()->core() : nullptr;
    if (core && core->executionManager)
        core->executionManager->initMethodEnv(this);
    else
        entry = Invoker::firstCallEntry;
    Traits* declarer = method->declaringTraits();
    Traits* owner = scope->vtable() ? scope->vtable()->traits() : nullptr;
    if (declarer && owner && declarer != owner) {
        VMCore* c = scope->vtable()->core();
        c->console.writeCString("ERROR ");
        c->writeMethodName(c->console, method);
        c->console.writeCString(" ");
        declarer->writeName(c->console);
        c->console.writeCString(" ");
        owner->writeName(c->console);
        c->console.writeCString("\n");
        scope->vtable()->toplevel()->throwVerifyError(1107);
    }
}

MethodEnv::~MethodEnv() = default;

MethodEnv* MethodEnv::create(MethodInfo* method, ScopeChain* scope)
{
    return new (scope->collector(), gc::GC::kContainsPointers | gc::GC::kZero) MethodEnv(method, scope);
}

VTable* MethodEnv::vtable() const
{
    return scope_->vtable();
}

Toplevel* MethodEnv::toplevel() const
{
    return scope_->vtable()->toplevel();
}

BlockEnv* MethodEnv::blockEnv() const
{
    return scope_->blockEnv();
}

VMCore* MethodEnv::findCore() const
{
    core_ = toplevel()->core();
    return core_;
}

// --- calls seen by an attached debugger ---

void MethodEnv::debugEnter(ScriptStackNode* record, Atom* locals, const uint8_t* localTypes,
                           const int32_t* codePosition, uint32_t fileIndex)
{
    record->unlink();
    record->nativeCallMarker = 0;
    record->scopeEnv = this;
    record->method = method_;
    record->label = nullptr;
    record->codePosition = codePosition;
    record->fileName = fileIndex ? method_->pool()->stringAt(fileIndex) : nullptr;
    record->locals = locals;
    record->localTypes = localTypes;
    record->line = 0;
    VMCore* c = core();
    record->link(c);
    if (c->debugger)
        c->debugger->debugMethod(this);
    c->takeDueSamples();
    blockEnv()->countInvocation(method_->methodId());
}

uint64_t MethodEnv::invocationCount() const
{
    return blockEnv()->invocationCount(method_->methodId());
}

// --- run-time creation ---

ClassClosure* MethodEnv::newclass(Traits* classTraits, ClassClosure* base, ScopeChain* outer, const Atom* values,
                                  ScopeTypeList* classScopeTypes, int32_t classIndex)
{
    Toplevel* top = toplevel();
    VMCore* c = core();
    gc::SamplerPseudoFrame frame(c->sampler, "[newclass]");
    Traits* instance = classTraits->instanceTraits();
    if (instance->builtinType() == kBuiltinClass && top->classClass())
        return top->classClass();
    if (instance->builtinType() == kBuiltinObject && top->objectClass())
        return top->objectClass();
    if (!instance->isResolved())
        instance->resolve(true);
    if (!base && instance->base())
        top->throwTypeError(1009);
    if (base && base->instanceTraits() != instance->base())
        top->throwVerifyError(1108);

    VTable* ivtable = VTable::create(instance, base ? base->instanceVTable() : nullptr, top);
    VTable* cvtable = VTable::create(classTraits, top->classClass()->instanceVTable(), top);
    gc::GC* g = c->collector();
    Namespace* dxns = c->defaultXmlNamespace();
    ScopeChain* classScope = ScopeChain::create(cvtable, blockEnv(), classScopeTypes, outer, dxns);
    int32_t outerSize = outer ? outer->size() : 0;
    for (int32_t i = outerSize; i < classScope->size(); ++i)
        classScope->setScope(i, values[i - outerSize]);
    ScopeTypeList* instanceTypes = ScopeTypeList::create(g, instance, classScopeTypes, &classTraits, 1, 0, instance);
    ScopeChain* instanceScope = ScopeChain::create(ivtable, blockEnv(), instanceTypes, classScope, dxns);

    ivtable->link(instanceScope);
    cvtable->setInstanceVTable(ivtable);
    cvtable->link(classScope);

    ClassClosure* classObject = ClassClosure::creatorOf(classTraits)(cvtable, base);
    if (VMObject* prototype = classObject->prototype()) {
        if (base)
            prototype->setDelegate(base->prototype());
        classObject->setConstructorProperty();
    }
    instanceScope->setScope(instanceScope->size() - 1, classObject->toAtom());
    classObject->setDelegate(top->classClass()->prototype());
    if (classIndex >= 0 && blockEnv() == top->builtinBlockEnv())
        top->recordBuiltinClass(classIndex, classObject);
    if (MethodEnv* init = cvtable->init()) {
        Atom argv[1] = {classObject->toAtom()};
        init->invoke(0, argv);
    }
    return classObject;
}

FunctionObject* MethodEnv::newfunction(MethodInfo* method, const Atom* values, ScopeTypeList* scopeTypes)
{
    Toplevel* top = toplevel();
    ClassClosure* functionClass = top->functionClass();
    VTable* fvtable = functionClass->instanceVTable();
    fvtable->setInstanceVTable(top->objectClass()->instanceVTable());
    ScopeChain* chain = ScopeChain::create(fvtable, blockEnv(), scopeTypes, scope_, core()->defaultXmlNamespace());
    for (int32_t i = scope_->size(); i < chain->size(); ++i)
        chain->setScope(i, values[i - scope_->size()]);
    FunctionEnv* env = FunctionEnv::create(method, chain);
    if (method->methodId() != -1 && method->pool() == blockEnv()->pool())
        blockEnv()->registerMethodEnv(uint32_t(method->methodId()), env);
    FunctionObject* function = FunctionObject::create(fvtable, env, functionClass->prototype());
    function->setPrototype(top->objectClass()->newPlainInstance());
    function->setConstructorProperty();
    env->setFunction(function);
    return function;
}

VMObject* MethodEnv::newcatch(Traits* catchTraits)
{
    Toplevel* top = toplevel();
    if (catchTraits == top->objectClass()->instanceTraits())
        return top->objectClass()->newPlainInstance();
    if (!catchTraits->isResolved())
        catchTraits->resolve(true);
    VTable* vtable = VTable::create(catchTraits, nullptr, top);
    vtable->link(scope_->cloneWithNewVTable(vtable, blockEnv(), nullptr));
    return VMObject::create(vtable, nullptr);
}

VTable* MethodEnv::getActivationVTable()
{
    if (activation_)
        return reinterpret_cast<VTable*>(activation_);
    Traits* activation = method_->activationTraits();
    if (!activation || !(method_->flags() & MethodInfo::kNeedActivation))
        return nullptr;
    VTable* vtable = createActivationVTable(activation);
    gc::GC::writeBarrier(collector(), this, &activation_, vtable);
    return vtable;
}

// Activations answer Object's methods: their vtable holds Object's method environments.
VTable* MethodEnv::createActivationVTable(Traits* activation)
{
    Toplevel* top = toplevel();
    // Methods whose activation neither the verifier nor a class or function creation bound
    // (script-level functions, activations made before verification) are bound here, before the
    // activation type is resolved.
    method_->bindActivation();
    ScopeTypeList* types = method_->activationScope();
    if (!types)
        top->throwVerifyError(1107);
    if (!activation->isResolved())
        activation->resolve(true);
    TraitsBindings* bindings = activation->getBindings();
    if (bindings && bindings->methodCount())
        top->throwVerifyError(1107);
    VTable* objectVTable = top->objectClass()->instanceVTable();
    VTable* vtable = VTable::create(activation, nullptr, top, objectVTable->methodCount());
    vtable->link(scope_->cloneWithNewVTable(vtable, blockEnv(), types));
    for (uint32_t i = 0; i < objectVTable->methodCount(); ++i)
        vtable->setMethod(i, objectVTable->methodAt(i));
    return vtable;
}

VMObject* MethodEnv::newActivation()
{
    gc::SamplerPseudoFrame frame(core()->sampler, "[activation-object]");
    VTable* vtable = getActivationVTable();
    if (!vtable)
        toplevel()->throwVerifyError(1107);
    return VMObject::create(vtable, nullptr);
}

VMObject* MethodEnv::newActivationAndInit()
{
    VMObject* activation = newActivation();
    if (MethodEnv* init = activation->vtable()->init()) {
        Atom argv[1] = {activation->toAtom()};
        init->invoke(0, argv);
    }
    return activation;
}

// --- argument arrays ---

namespace {

ArrayObject* arrayOf(Toplevel* toplevel, const Atom* values, int32_t count)
{
    auto* arrayClass = static_cast<ArrayClass*>(toplevel->getClass(kClassArray));
    return arrayClass->newArrayFromValues(values, count > 0 ? uint32_t(count) : 0);
}

} // namespace

ArrayObject* MethodEnv::createArguments(const Atom* argv, int32_t argc)
{
    Toplevel* top = toplevel();
    ArrayObject* arguments = arrayOf(top, argv + 1, argc);
    Atom callee = kNullObjectAtom;
    if (method_->flags() & MethodInfo::kBoundToTraits)
        callee = MethodClosure::create(top, this, argv[0])->toAtom();
    else if (method_->flags() & MethodInfo::kFunctionClosure)
        callee = static_cast<FunctionEnv*>(this)->function()->toAtom();
    Atom name = core()->internConstantString("callee")->toAtom();
    arguments->setAtomProperty(name, callee);
    arguments->setAtomPropertyIsEnumerable(name, false);
    return arguments;
}

ArrayObject* MethodEnv::createRest(const Atom* argv, int32_t argc)
{
    if (!method_->isResolved())
        method_->resolveSignature(true);
    int32_t paramCount = method_->getSignature()->paramCount;
    return arrayOf(toplevel(), argv + paramCount + 1, argc - paramCount);
}

ArrayObject* MethodEnv::scopeValuesArray()
{
    int32_t size = scope_->size();
    if (size == 0)
        return nullptr;
    ArrayObject* values = arrayOf(toplevel(), nullptr, 0);
    for (int32_t i = 0; i < size; ++i)
        values->setUintProperty(uint32_t(i), scope_->scopeAt(size - 1 - i));
    return values;
}

// --- method closures ---

// Receivers are stored complemented, so that the table keeps neither them nor their closures
// alive; a live closure holds its receiver, so a key cannot be reused while its closure lives.
struct MethodEnv::ClosureTable {
    struct Entry {
        uintptr_t key;
        gc::GCWeakRef* closure;
    };
    uint32_t capacity;
    uint32_t count;
    Entry entries[1];

    static ClosureTable* create(gc::GC* collector, uint32_t capacity)
    {
        size_t size = sizeof(ClosureTable) + (capacity - 1) * sizeof(Entry);
        auto* table = static_cast<ClosureTable*>(collector->alloc(size, gc::GC::kContainsPointers | gc::GC::kZero));
        std::memset(table, 0, size);
        table->capacity = capacity;
        return table;
    }
    uint32_t find(uintptr_t key) const
    {
        uint32_t i = uint32_t((key >> 3) * 2654435761u) & (capacity - 1);
        while (entries[i].key && entries[i].key != key)
            i = (i + 1) & (capacity - 1);
        return i;
    }
};

VMObject* MethodEnv::cachedClosure(Atom receiver) const
{
    if (!closures_)
        return nullptr;
    const ClosureTable::Entry& entry = closures_->entries[closures_->find(~receiver)];
    return entry.key ? static_cast<VMObject*>(entry.closure->target()) : nullptr;
}

void MethodEnv::cacheClosure(Atom receiver, VMObject* closure)
{
    gc::GC* g = collector();
    if (!closures_ || (closures_->count + 1) * 4 > closures_->capacity * 3) {
        ClosureTable* old = closures_;
        uint32_t live = 0;
        for (uint32_t i = 0; old && i < old->capacity; ++i)
            live += old->entries[i].key && old->entries[i].closure->target();
        uint32_t capacity = 8;
        while ((live + 1) * 4 > capacity * 2)
            capacity *= 2;
        ClosureTable* table = ClosureTable::create(g, capacity);
        for (uint32_t i = 0; old && i < old->capacity; ++i) {
            const ClosureTable::Entry& entry = old->entries[i];
            if (!entry.key || !entry.closure->target())
                continue;
            table->entries[table->find(entry.key)] = entry;
            ++table->count;
        }
        gc::GC::writeBarrier(g, this, &closures_, table);
    }
    uintptr_t key = ~receiver;
    ClosureTable::Entry& entry = closures_->entries[closures_->find(key)];
    if (!entry.key)
        ++closures_->count;
    entry.key = key;
    gc::GC::writeBarrier(g, closures_, &entry.closure, g->weakRefFor(closure));
}

// --- script and function environments ---

ScriptInitEnv* ScriptInitEnv::create(MethodInfo* method, ScopeChain* scope)
{
    return new (scope->collector(), gc::GC::kContainsPointers | gc::GC::kZero) ScriptInitEnv(method, scope);
}

ScriptInitEnv::~ScriptInitEnv()
{
    gc::RCObject::clearSlot(&global_);
}

void ScriptInitEnv::setGlobal(VMObject* global)
{
    gc::GC::writeBarrierRC(collector(), this, &global_, global);
}

VMObject* ScriptInitEnv::initScript()
{
    if (global_)
        return global_;
    VTable* vtable = this->vtable();
    vtable->link(scope());
    setGlobal(VMObject::create(vtable, toplevel()->objectPrototype()));
    return global_;
}

VMObject* ScriptInitEnv::ensureRun()
{
    VMObject* global = initScript();
    if (!ran_) {
        ran_ = true;
        Atom argv[1] = {global->toAtom()};
        invoke(0, argv);
    }
    return global;
}

FunctionEnv* FunctionEnv::create(MethodInfo* method, ScopeChain* scope)
{
    return new (scope->collector(), gc::GC::kContainsPointers | gc::GC::kZero) FunctionEnv(method, scope);
}

FunctionEnv::~FunctionEnv()
{
    gc::RCObject::clearSlot(&function_);
}

// Counted, so that reaping never frees a function its environment still names.
void FunctionEnv::setFunction(FunctionObject* function)
{
    gc::GC::writeBarrierRC(collector(), this, &function_, function);
}

} // namespace vm
