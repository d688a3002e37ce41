#include "vm/exec/ScriptLoader.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/VMCore.h"
#include "vm/exec/DomainLookup.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/VTable.h"

#include <vector>

namespace vm {

namespace {

ScopeChain* newScriptScope(VMCore* core, ScopeTypeList* types, VTable* vtable, BlockEnv* blockEnv)
{
    return ScopeChain::create(vtable, blockEnv, types, nullptr, core->currentPublicNamespace());
}

ScopeTypeList* listOf(gc::GC* collector, std::initializer_list<Traits*> types)
{
    std::vector<Traits*> list(types);
    list.push_back(nullptr);
    return ScopeTypeList::fromTraits(collector, list[list.size() - 2], list.data());
}

void runClassInit(VTable* classVTable, ClassClosure* classObject)
{
    if (MethodEnv* init = classVTable->init()) {
        Atom argv[1] = {classObject->toAtom()};
        init->invoke(0, argv);
    }
}

} // namespace

Toplevel* ScriptLoader::createToplevel(VMCore* core, CodeContextFactory* factory)
{
    CoreTypes* types = core->types;
    PoolObject* pool = types->builtinPool;
    gc::GC* collector = core->collector();
    DomainEnv* domainEnv = DomainEnv::create(core, core->builtinDomain, nullptr);
    CodeContext* codeContext = factory ? factory->newCodeContext(domainEnv, core->defaultCompatibility) : nullptr;
    BlockEnv* blockEnv = BlockEnv::create(pool, codeContext, domainEnv);
    Toplevel* toplevel = core->newToplevel(blockEnv);
    if (!toplevel)
        toplevel = Toplevel::create(core, blockEnv);
    domainEnv->setToplevel(toplevel);
    toplevel->addBlockEnv(blockEnv);

    Traits* script = pool->scriptAt(pool->scriptCount() - 1);
    Traits* o = types->classType(BuiltinClassType::Object);
    Traits* c = types->classType(BuiltinClassType::Class);
    Traits* oi = o->instanceTraits();
    Traits* ci = c->instanceTraits();
    for (Traits* t : {oi, ci, o, c, script})
        t->resolve(true);
    VTable* oiVTable = VTable::create(oi, nullptr, toplevel);
    VTable* ciVTable = VTable::create(ci, oiVTable, toplevel);
    VTable* oVTable = VTable::create(o, ciVTable, toplevel);
    oVTable->setInstanceVTable(oiVTable);
    VTable* cVTable = VTable::create(c, ciVTable, toplevel);
    cVTable->setInstanceVTable(ciVTable);
    VTable* scriptVTable = VTable::create(script, oiVTable, toplevel);

    ScopeChain* scriptScope = newScriptScope(core, listOf(collector, {script}), scriptVTable, blockEnv);
    Namespace* dxns = core->currentPublicNamespace();
    ScopeChain* oScope = ScopeChain::create(oVTable, blockEnv, listOf(collector, {script, o}), nullptr, dxns);
    ScopeChain* oiScope = ScopeChain::create(oiVTable, blockEnv, listOf(collector, {script, o, oi}), nullptr, dxns);
    ScopeChain* cScope = ScopeChain::create(cVTable, blockEnv, listOf(collector, {script, o, c}), nullptr, dxns);
    ScopeChain* ciScope =
        ScopeChain::create(ciVTable, blockEnv, listOf(collector, {script, o, c, ci}), nullptr, dxns);
    // The script's environment comes first, so that linking its vtable keeps it as the initializer.
    ScriptInitEnv* mainEnv = ScriptInitEnv::create(script->init(), scriptScope);
    blockEnv->registerMethodEnv(uint32_t(script->init()->methodId()), mainEnv);
    scriptVTable->setInit(mainEnv);
    oiVTable->link(oiScope);
    ciVTable->link(ciScope);
    oVTable->link(oScope);
    cVTable->link(cScope);
    scriptVTable->link(scriptScope);

    ClassClosure* objectClass = ClassClosure::creatorOf(o)(oVTable, nullptr);
    objectClass->setConstructorProperty();
    toplevel->recordBuiltinClass(kClassObject, objectClass);
    ClassClosure* classClass = ClassClosure::creatorOf(c)(cVTable, nullptr);
    classClass->setConstructorProperty();
    toplevel->recordBuiltinClass(kClassClass, classClass);
    objectClass->setDelegate(classClass->prototype());
    classClass->prototype()->setDelegate(objectClass->prototype());
    classClass->setDelegate(classClass->prototype());

    VMObject* global = VMObject::create(scriptVTable, objectClass->prototype());
    oScope->setScope(0, global->toAtom());
    oiScope->setScope(0, global->toAtom());
    oiScope->setScope(1, objectClass->toAtom());
    cScope->setScope(0, global->toAtom());
    cScope->setScope(1, objectClass->toAtom());
    ciScope->setScope(0, global->toAtom());
    ciScope->setScope(1, objectClass->toAtom());
    ciScope->setScope(2, classClass->toAtom());
    runClassInit(oVTable, objectClass);
    runClassInit(cVTable, classClass);

    mainEnv->setGlobal(global);
    prepareScriptMethod(toplevel, script->init());

    std::vector<ScriptInitEnv*> envs {mainEnv};
    for (uint32_t i = 0; i + 1 < pool->scriptCount(); ++i)
        envs.push_back(newScriptEnv(toplevel, blockEnv, pool->scriptAt(i)));
    DomainLookup::registerScriptEnvs(blockEnv, envs.data(), int32_t(envs.size()));
    toplevel->setMainScriptEnv(mainEnv);
    if (ExecutionManager* manager = core->executionManager)
        manager->notifyPoolPrepared(toplevel, blockEnv);

    mainEnv->ensureRun();
    toplevel->getClass(kClassError);
    return toplevel;
}

ScriptInitEnv* ScriptLoader::handleActionBlock(const uint8_t* bytes, uint32_t length, Toplevel* toplevel,
                                               DomainEnv* domainEnv, CodeContext* codeContext, int32_t apiVersion)
{
    VMCore* core = toplevel->core();
    PoolObject* pool = AbcParser::decode(core, bytes, length, toplevel, domainEnv->domain(), nullptr, apiVersion);
    if (pool->scriptCount() == 0)
        toplevel->throwVerifyError(1047);
    if (!domainEnv->toplevel())
        domainEnv->setToplevel(toplevel);
    return prepareScripts(toplevel, BlockEnv::create(pool, codeContext, domainEnv));
}

ScriptInitEnv* ScriptLoader::prepareScripts(Toplevel* toplevel, BlockEnv* blockEnv)
{
    PoolObject* pool = blockEnv->pool();
    uint32_t count = pool->scriptCount();
    std::vector<ScriptInitEnv*> envs {newScriptEnv(toplevel, blockEnv, pool->scriptAt(count - 1))};
    for (uint32_t i = 0; i + 1 < count; ++i)
        envs.push_back(newScriptEnv(toplevel, blockEnv, pool->scriptAt(i)));
    DomainLookup::registerScriptEnvs(blockEnv, envs.data(), int32_t(envs.size()));
    if (ExecutionManager* manager = toplevel->core()->executionManager)
        manager->notifyPoolPrepared(toplevel, blockEnv);
    return envs.front();
}

ScriptInitEnv* ScriptLoader::newScriptEnv(Toplevel* toplevel, BlockEnv* blockEnv, Traits* scriptTraits)
{
    VMCore* core = toplevel->core();
    scriptTraits->resolve(true);
    // A global object is an Object: its vtable inherits Object's methods from Object's instance vtable.
    ClassClosure* object = toplevel->objectClass();
    VTable* vtable = VTable::create(scriptTraits, object ? object->instanceVTable() : nullptr, toplevel);
    ScopeTypeList* types = listOf(core->collector(), {scriptTraits});
    // The verifier reads the scope of script-level functions from the script's declaring scope.
    if (!scriptTraits->declaringScope())
        scriptTraits->setDeclaringScope(types);
    scriptTraits->bindCompiledActivations();
    ScopeChain* scope = newScriptScope(core, types, vtable, blockEnv);
    ScriptInitEnv* env = ScriptInitEnv::create(scriptTraits->init(), scope);
    blockEnv->registerMethodEnv(uint32_t(scriptTraits->init()->methodId()), env);
    vtable->setInit(env);
    prepareScriptMethod(toplevel, scriptTraits->init());
    return env;
}

void ScriptLoader::prepareScriptMethod(Toplevel*, MethodInfo* method)
{
    if (Traits* declarer = method->declaringTraits())
        declarer->resolve(true);
}

} // namespace vm
