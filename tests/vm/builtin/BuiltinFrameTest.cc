#include "BuiltinFixture.h"

#include "BuiltinBlock.h"

#include "vm/abc/PoolObject.h"
#include "vm/bytes/ByteArray.h"
#include "vm/exec/DomainLookup.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"

#include <vector>

namespace builtintest {

namespace {

using vm::BuiltinBlock;

// Every class of the block at its id: the natives of all subsystems fetch classes by these ids.
const char* const kClassNames[] = {
    "Object", "Class", "Function", "Namespace", "Boolean", "Number", "int", "uint", "String", "Array",
    "Vector", "Vector.<*>", "Vector.<int>", "Vector.<uint>", "Vector.<Number>", "MethodClosure", "Math", "Error",
    "DefinitionError", "EvalError", "RangeError", "ReferenceError", "SecurityError", "SyntaxError", "TypeError",
    "URIError", "VerifyError", "UninitializedError", "ArgumentError", "IOError", "MemoryError",
    "IllegalOperationError", "EOFError", "Date", "RegExp", "JSON", "Walker", "XML", "XMLList", "QName",
    "IDataInput", "IDataOutput", "Proxy", "Dictionary", "IDynamicPropertyOutput", "IDynamicPropertyWriter",
    "IExternalizable", "ObjectEncoding", "Mutex", "Condition", "ObjectInput", "CompressionAlgorithm",
    "IDataInput2", "IDataOutput2", "ByteArray", "ObjectOutput", "DynamicPropertyOutput",
};

} // namespace

TEST_F(BuiltinTest, EveryClassHasItsBuiltinIdAndInterfacesAreMarked)
{
    vm::PoolObject* pool = toplevel->builtinBlockEnv()->pool();
    ASSERT_EQ(pool->classCount(), std::size(kClassNames));
    EXPECT_EQ(pool->scriptCount(), 22u);
    for (uint32_t id = 0; id < pool->classCount(); ++id) {
        vm::Traits* instance = pool->classAt(id)->instanceTraits();
        EXPECT_EQ(text(instance->name()->toAtom()), kClassNames[id]) << "class id " << id;
        bool interface = id == 40 || id == 41 || id == 44 || id == 45 || id == 46 || id == 52 || id == 53;
        EXPECT_EQ(instance->isInterface(), interface) << kClassNames[id];
    }
    EXPECT_EQ(BuiltinBlock::ClassId::Error, 17u);
    EXPECT_EQ(BuiltinBlock::ClassId::EOFError, 32u);
    EXPECT_EQ(BuiltinBlock::ClassId::ByteArray, 54u);
    EXPECT_EQ(BuiltinBlock::ClassId::DynamicPropertyOutput, 56u);
    EXPECT_EQ(BuiltinBlock::ScriptId::Errors, 3u);
    EXPECT_EQ(BuiltinBlock::ScriptId::Main, 21u);
}

TEST_F(BuiltinTest, StartUpRunsTheMainScriptAndTheErrorFamilyOtherScriptsOnFirstUse)
{
    for (int32_t id = 0; id <= 32; ++id)
        EXPECT_EQ(toplevel->classIfCreated(id) != nullptr, id != vm::kClassMath) << kClassNames[id];
    // The main script's XML templates run the XML script too.
    for (int32_t id = 33; id < 57; ++id) {
        bool xmlScript = id == vm::kClassXML || id == vm::kClassXMLList || id == vm::kClassQName;
        EXPECT_EQ(toplevel->classIfCreated(id) != nullptr, xmlScript) << kClassNames[id];
    }

    vm::ClassClosure* math = toplevel->getClass(vm::kClassMath);
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(toplevel->getClass(vm::kClassMath), math);
    // One script defines both classes of its file: the first use of one creates the other.
    EXPECT_EQ(toplevel->classIfCreated(int32_t(BuiltinBlock::ClassId::Condition)), nullptr);
    ASSERT_NE(toplevel->getClass(int32_t(BuiltinBlock::ClassId::Mutex)), nullptr);
    EXPECT_NE(toplevel->classIfCreated(int32_t(BuiltinBlock::ClassId::Condition)), nullptr);
    EXPECT_EQ(toplevel->getClass(57), nullptr);
}

TEST_F(BuiltinTest, EofErrorInheritsThroughIoErrorAndNamesItsPrototype)
{
    vm::VMObject* eof = prototypeOf(int32_t(BuiltinBlock::ClassId::EOFError));
    ASSERT_NE(eof, nullptr);
    EXPECT_EQ(eof->delegate(), prototypeOf(int32_t(BuiltinBlock::ClassId::IOError)));
    EXPECT_EQ(eof->delegate()->delegate(), prototypeOf(vm::kClassError));
    EXPECT_EQ(eof->delegate()->delegate()->delegate(), prototypeOf(vm::kClassObject));
    EXPECT_EQ(text(get(eof->toAtom(), "name")), "EOFError");
    EXPECT_EQ(text(get(prototypeOf(int32_t(BuiltinBlock::ClassId::IllegalOperationError))->toAtom(), "name")),
              "IllegalOperationError");
}

TEST_F(BuiltinTest, TypeDescriptionFlagsLeaveUseItraitsOutOfTheDefaultSet)
{
    vm::Traits* xml = toplevel->getClass(vm::kClassXML)->instanceTraits();
    for (const char* name : {"extendsXml", "typeXml", "factoryXml"}) {
        vm::Atom value = mainGlobal(name);
        ASSERT_EQ(vm::atomKind(value), vm::kObjectTag) << name;
        EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(value))->traits(), xml) << name;
    }
    EXPECT_EQ(mainGlobal("SKELLAN10_FLAGS"), core->uintToAtom(0x5FF));
    EXPECT_EQ(mainGlobal("USE_ITRAITS"), core->uintToAtom(0x200));
    EXPECT_EQ(mainGlobal("HIDE_OBJECT"), core->uintToAtom(0x400));
    EXPECT_EQ(text(mainGlobal("Infinity")), "Infinity");
    EXPECT_EQ(mainGlobal("undefined"), vm::kUndefinedAtom);
}

TEST_F(BuiltinTest, GlobalFunctionsReachTheirNatives)
{
    vm::Atom global = toplevel->mainScriptEnv()->global()->toAtom();
    EXPECT_EQ(call(global, "isNaN", {}), vm::kTrueAtom) << "the default undefined is NaN";
    EXPECT_EQ(call(global, "isFinite", {vm::integerAtom(3)}), vm::kTrueAtom);
    EXPECT_EQ(call(global, "parseInt", {str("ff"), vm::integerAtom(16)}), vm::integerAtom(255));
    EXPECT_EQ(text(call(global, "parseFloat", {})), "NaN");
    EXPECT_EQ(text(call(global, "escape", {str("a b")})), "a%20b");
    EXPECT_EQ(text(call(global, "encodeURIComponent", {str("a/b")})), "a%2Fb");
    EXPECT_EQ(call(global, "isXMLName", {str("a1")}), vm::kTrueAtom);
    std::string error = thrown([&] { call(global, "decodeURI", {str("%E0%A4%A")}); });
    EXPECT_NE(error.find("1052"), std::string::npos) << error;
}

TEST_F(BuiltinTest, ClassAliasFunctionsReachTheToplevelsRegistry)
{
    vm::String* functionName = core->internConstantString("getClassByAlias");
    vm::ScriptInitEnv* env = vm::DomainLookup::scriptEnvForBlockByName(toplevel->builtinBlockEnv(), functionName);
    ASSERT_NE(env, nullptr);
    vm::VMObject* global = env->ensureRun();
    auto callFunction = [&](const char* name, std::initializer_list<vm::Atom> args) {
        intptr_t binding = global->traits()->getBindings()->findByName(core->internConstantString(name));
        std::vector<vm::Atom> argv {global->toAtom()};
        argv.insert(argv.end(), args);
        return global->vtable()->methodAt(vm::TraitsBindings::idOf(binding))->invoke(int32_t(args.size()), argv.data());
    };
    vm::Atom date = toplevel->getClass(vm::kClassDate)->toAtom();
    callFunction("registerClassAlias", {str("when"), date});
    EXPECT_EQ(callFunction("getClassByAlias", {str("when")}), date);
    std::string error = thrown([&] { callFunction("getClassByAlias", {str("nothing")}); });
    EXPECT_NE(error.find("1014"), std::string::npos) << error;
}

TEST_F(BuiltinTest, SerializedObjectsKeepTheirClassThroughTheAliases)
{
    vm::ClassClosure* date = toplevel->getClass(vm::kClassDate);
    toplevel->registerClassAlias(core->internConstantString("when"), date);
    EXPECT_EQ(text(toplevel->aliasOfClass(date->instanceTraits())->toAtom()), "when");
    EXPECT_EQ(toplevel->findClassByAlias(core->internConstantString("never")), nullptr);
    EXPECT_EQ(toplevel->classForAlias(core->internConstantString("never")), toplevel->objectClass());

    vm::ByteArray bytes(toplevel);
    vm::Atom argv[1] = {date->toAtom()};
    vm::Atom value = date->construct(0, argv);
    ASSERT_EQ(thrown([&] { toplevel->writeObject(3, bytes, value); }), "");
    bytes.setPosition(0);
    vm::Atom copy = vm::kUndefinedAtom;
    ASSERT_EQ(thrown([&] { copy = toplevel->readObject(3, bytes); }), "");
    ASSERT_EQ(vm::atomKind(copy), vm::kObjectTag);
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(copy))->traits(), date->instanceTraits());
    std::string error = thrown([&] { toplevel->readObject(0, bytes); });
    EXPECT_NE(error.find("1508"), std::string::npos) << error;
}

TEST_F(BuiltinTest, LooseEqualityAsksTheObjectEqualityHookFirst)
{
    // The hook stands for the XML layer: it claims comparisons with its own object only.
    static vm::Atom claimed;
    claimed = toplevel->objectClass()->newPlainInstance()->toAtom();
    vm::Atom other = toplevel->objectClass()->newPlainInstance()->toAtom();
    core->objectEquality = [](vm::VMCore*, vm::Atom a, vm::Atom b) -> int32_t {
        if (a != claimed && b != claimed)
            return -1;
        return vm::atomKind(a == claimed ? b : a) == vm::kStringTag;
    };
    EXPECT_EQ(core->equals(claimed, str("text")), vm::kTrueAtom);
    EXPECT_EQ(core->equals(vm::integerAtom(1), claimed), vm::kFalseAtom);
    EXPECT_EQ(core->equals(other, other), vm::kTrueAtom) << "other objects compare as before";
    EXPECT_EQ(core->equals(str("1"), vm::integerAtom(1)), vm::kTrueAtom);
    core->objectEquality = nullptr;
    EXPECT_EQ(core->equals(claimed, str("text")), vm::kFalseAtom);
}

TEST_F(BuiltinTest, ObjectPrototypeShowsNothingToForIn)
{
    vm::VMObject* prototype = prototypeOf(vm::kClassObject);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->nextNameIndex(0), 0);
    EXPECT_EQ(get(prototype->toAtom(), "constructor"), toplevel->objectClass()->toAtom());
    EXPECT_EQ(text(call(prototype->toAtom(), "toString", {})), "[object Object]");
}

} // namespace builtintest
