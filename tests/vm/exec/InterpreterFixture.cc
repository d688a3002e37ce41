#include "InterpreterFixture.h"

#include "support/HeapSession.h"
#include "support/ScriptCatch.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Domain.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"

#include "gc/CollectorSettings.h"
#include "gc/GCRoot.h"

#include <cmath>
#include <cstdio>

namespace exectest {

struct InterpreterTest::Roots {
    explicit Roots(gc::GC* collector) : root(collector, &toplevel, sizeof(void*) * 2) {}
    vm::Toplevel* toplevel = nullptr;
    vm::DomainEnv* domainEnv = nullptr;
    gc::GCRoot root;
};

void InterpreterTest::SetUp()
{
    gc::CollectorSettings settings;
    settings.mode = collectorMode();
    session_ = new vmtest::HeapSession(settings);
    collector = session_->collector();
    core = new vmtest::BootCore(collector);
    roots = new Roots(collector);
    ASSERT_EQ(thrown([&] {
                  core->initialize(0);
                  roots->toplevel = vm::ScriptLoader::createToplevel(core, nullptr);
                  vm::DomainEnv* parent = roots->toplevel->builtinBlockEnv()->domainEnv();
                  vm::Domain* domain = vm::Domain::create(core, core->builtinDomain);
                  roots->domainEnv = vm::DomainEnv::create(core, domain, parent);
              }),
              "");
    toplevel = roots->toplevel;
    outerFrame_ = new vm::TryFrame(core);
    outerFrame_->catchAction = vm::TryFrame::kCatchHere;
}

int32_t InterpreterTest::collectorMode() const
{
    return gc::CollectorSettings::kIncremental;
}

void InterpreterTest::TearDown()
{
    delete outerFrame_;
    delete roots;
    delete core;
    delete session_;
}

vm::ScriptInitEnv* InterpreterTest::load(const std::string& code, uint32_t paramCount, uint32_t maxStack,
                                         uint32_t localCount, uint32_t maxScope, const std::vector<Handler>& handlers,
                                         uint8_t flags)
{
    BlockPools pools;
    pools.ints = {2147483647, int32_t(0x80000000u), 100000};
    pools.strings = {"x", "y", "Error", "toString", "errorID", "message", "hello", "int", "Number", "String", "TypeError"};
    pools.publicNames = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12};
    pools.runtimeName = true;
    blocks.push_back(scriptBlock(pools, paramCount, flags, methodBody(0, maxStack, localCount, 0, maxScope, code, handlers)));
    const std::vector<uint8_t>& kept = blocks.back();
    static const vm::NativeMethodEntry none[] = {{nullptr, 0, nullptr, -1}};
    vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
    natives.fillMethods(none);
    vm::PoolObject* pool = vm::AbcParser::decode(core, kept.data(), uint32_t(kept.size()), toplevel,
                                                 roots->domainEnv->domain(), &natives, 0);
    vm::BlockEnv* blockEnv = vm::BlockEnv::create(pool, nullptr, roots->domainEnv);
    return vm::ScriptLoader::prepareScripts(toplevel, blockEnv);
}

vm::Atom InterpreterTest::run(const std::string& code, std::initializer_list<vm::Atom> args,
                              const std::vector<Handler>& handlers, uint8_t flags)
{
    vm::ScriptInitEnv* env = load(code, uint32_t(args.size()), 8, 4 + uint32_t(args.size()), 4, handlers, flags);
    vm::VMObject* global = env->initScript();
    vm::Interpreter::verifyMethod(env->method(), toplevel, env->blockEnv());
    std::vector<vm::Atom> argv {global->toAtom()};
    argv.insert(argv.end(), args);
    return vm::Interpreter::interpret(env, int32_t(args.size()), argv.data());
}

std::string InterpreterTest::thrown(const std::function<void()>& work)
{
    return vmtest::threwScriptError(core, work) ? text(core->currentException->value) : "";
}

std::string InterpreterTest::text(vm::Atom atom)
{
    return vmtest::textOf(core, atom);
}

std::string InterpreterTest::describe(vm::Atom atom)
{
    char buffer[64];
    switch (vm::atomKind(atom)) {
    case vm::kIntegerTag:
        std::snprintf(buffer, sizeof buffer, "int %lld", static_cast<long long>(vm::atomIntegerValue(atom)));
        return buffer;
    case vm::kDoubleTag: {
        double value = *static_cast<const double*>(vm::atomPointer(atom));
        std::snprintf(buffer, sizeof buffer, "double %.17g", value);
        return buffer;
    }
    case vm::kStringTag:
        return vm::atomIsNull(atom) ? "null string" : "string " + text(atom);
    case vm::kBooleanTag:
        return atom == vm::kTrueAtom ? "true" : "false";
    case vm::kUndefinedTag:
        return "undefined";
    default:
        return vm::atomIsNull(atom) ? "null" : "object " + text(atom);
    }
}

vm::DomainEnv* InterpreterTest::domainEnv() const
{
    return roots->domainEnv;
}

vm::Atom InterpreterTest::number(double value)
{
    return core->allocDouble(value);
}

} // namespace exectest
