// The vertical slice: a core boots its toplevel from the builtin block, loads the test program
// through its stub, runs its script and calls compiled methods through every path.

#include "ProgramFixture.h"

#include "TestprogramBlock.h"
#include "TestprogramProgramBodies.h"

#include "exec/Assembler.h"

#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/Multiname.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/CodeContext.h"
#include "vm/core/MethodFrame.h"
#include "vm/core/String.h"
#include "vm/exec/DefaultExecutionManager.h"
#include "vm/exec/ScriptLoader.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/FunctionObject.h"
#include "vm/objects/InterfaceCallCache.h"
#include "vm/objects/MethodClosure.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/MethodInfo.h"
#include "vm/types/ScopeChain.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/DomainEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/xml/QNameObject.h"

#include "gc/GC.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace vmtest {
namespace {

using vm::Atom;

double number(vm::VMCore* core, Atom atom)
{
    return core->atomToNumber(atom);
}

vm::VMObject* objectOf(Atom atom)
{
    return static_cast<vm::VMObject*>(vm::atomPointer(atom));
}

TEST_F(ProgramTest, BootstrapLinksObjectAndClass)
{
    vm::ClassClosure* object = toplevel->objectClass();
    vm::ClassClosure* klass = toplevel->classClass();
    ASSERT_TRUE(object && klass);
    EXPECT_EQ(object->delegate(), klass->prototype());
    EXPECT_EQ(klass->prototype()->delegate(), object->prototype());
    EXPECT_EQ(klass->delegate(), klass->prototype());
    EXPECT_EQ(object->prototype()->delegate(), nullptr);
    // The main script and the Error family run at start-up; the other scripts wait for their first use.
    for (int32_t id = 0; id <= 32; ++id)
        EXPECT_EQ(toplevel->classIfCreated(id) != nullptr, id != vm::kClassMath) << "class " << id;
    EXPECT_EQ(toplevel->intClass(), toplevel->classIfCreated(vm::kClassInt));
    EXPECT_EQ(toplevel->functionClass(), toplevel->classIfCreated(vm::kClassFunction));
}

TEST_F(ProgramTest, ProgramScriptDefinesItsClassesAndVariables)
{
    Atom point = get(global->toAtom(), "created");
    EXPECT_EQ(point, vm::integerAtom(0));
    EXPECT_EQ(text(call(construct("Bag", {}), "toString", {})), "[object Bag]");
    vm::ClassClosure* pointClass = objectOf(toplevel->getProperty(global->toAtom(), programName("Point"),
                                                                  global->vtable()))->asClassClosure();
    ASSERT_NE(pointClass, nullptr);
    EXPECT_EQ(text(call(pointClass->toAtom(), "toString", {})), "[class Point]");
}

TEST_F(ProgramTest, PropertiesReadAndWriteThroughBindings)
{
    Atom p = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    EXPECT_EQ(number(core, get(p, "x")), 3);
    EXPECT_EQ(number(core, call(p, "length", {})), 5);
    set(p, "x", str("6"));
    EXPECT_EQ(number(core, get(p, "x")), 6);
    EXPECT_EQ(number(core, get(p, "sum")), 10);
    set(p, "scale", vm::integerAtom(2));
    EXPECT_EQ(number(core, get(p, "y")), 8);
    EXPECT_EQ(text(get(p, "label")), "p");
    EXPECT_EQ(get(p, "tag"), vm::kNullObjectAtom) << "undefined in a typed atom slot is stored as null";
    call(p, "addHits", {vm::integerAtom(3)});
    EXPECT_EQ(get(p, "hitCount"), vm::integerAtom(3)) << "a generated slot getter";
    set(p, "hitCount", core->doubleToAtom(7.9));
    EXPECT_EQ(call(p, "count", {}), vm::integerAtom(7)) << "a generated slot setter";
    EXPECT_EQ(text(get(p, "name")), "p");
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    Case cases[] = {
        {"read of a missing property of a sealed object", [&] { get(p, "missing"); }, 1069},
        {"write of a missing property of a sealed object", [&] { set(p, "missing", vm::kTrueAtom); }, 1056},
        {"read of a setter-only property", [&] { get(p, "scale"); }, 1077},
        {"write of a getter-only property", [&] { set(p, "sum", vm::kTrueAtom); }, 1074},
        {"write over a method", [&] { set(p, "length", vm::kTrueAtom); }, 1037},
        {"write of a class constant", [&] {
             set(toplevel->getClass(vm::kClassMath)->toAtom(), "PI", vm::integerAtom(3));
         }, 1074},
        {"object of another class in a typed slot",
         [&] { toplevel->setProperty(global->toAtom(), programName("lastError"), p, global->vtable()); }, 1034},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.work), c.error) << c.what;
}

TEST_F(ProgramTest, DynamicObjectsShareIndexAndNameKeys)
{
    Atom bag = construct("Bag", {});
    vm::VMObject* o = objectOf(bag);
    uint64_t bare = o->bytesUsed();
    EXPECT_EQ(bare, o->traits()->totalSize()) << "no table before the first dynamic access";
    o->setAtomProperty(str("7"), str("seven"));
    EXPECT_GT(o->bytesUsed(), bare);
    EXPECT_EQ(text(o->getUintProperty(7)), "seven");
    o->setAtomProperty(str("07"), str("other"));
    EXPECT_EQ(text(o->getUintProperty(7)), "seven");
    EXPECT_EQ(o->getAtomProperty(str("absent")), vm::kUndefinedAtom);
    o->setUintProperty(268435456, vm::integerAtom(1));
    EXPECT_EQ(o->getAtomProperty(str("268435456")), vm::integerAtom(1));
    EXPECT_EQ(o->getUintProperty(400000000), vm::kUndefinedAtom);
    EXPECT_EQ(text(call(bag, "toString", {})), "[object Bag]") << "Object.prototype.toString through the delegate";
    o->setAtomPropertyIsEnumerable(str("7"), false);
    EXPECT_FALSE(o->getAtomPropertyIsEnumerable(str("7")));
    EXPECT_EQ(text(o->getUintProperty(7)), "seven") << "hidden from enumeration, not from reads";
}

TEST_F(ProgramTest, GlobalFunctionsRunThroughTheInvokers)
{
    Atom p = callGlobal("makePoint", {vm::integerAtom(6), vm::integerAtom(8)});
    EXPECT_EQ(number(core, call(p, "length", {})), 10);
    EXPECT_EQ(get(global->toAtom(), "created"), vm::integerAtom(1));
    EXPECT_EQ(callGlobal("sumTo", {vm::integerAtom(100)}), vm::integerAtom(5050));
    EXPECT_EQ(text(callGlobal("describe", {vm::integerAtom(5)})), "number:5");
    EXPECT_EQ(text(callGlobal("describe", {vm::kNullObjectAtom})), "object:null");
    EXPECT_EQ(text(callGlobal("describe", {str("s")})), "string:s");
}

TEST_F(ProgramTest, TypedSortComparatorOrdersAsTheNumericSort)
{
    // The typed comparator gets unboxed numbers: from a table of keys when every value is a number,
    // per call otherwise, and through its invoker for the string. The unstable order of equal values
    // shows any difference in the comparisons made. restOf's first argument is not in its array.
    Atom byValue = get(global->toAtom(), "byValue");
    Atom big = core->doubleToAtom(1e10);
    Atom five = vm::integerAtom(5);
    Atom three = vm::integerAtom(3);
    std::initializer_list<Atom> numbers = {five, five, big, three, vm::integerAtom(-7), three, big,
                                           vm::integerAtom(0), five, core->doubleToAtom(-1e10), three};
    std::initializer_list<Atom> mixed = {five, five, big, three, str("2"), vm::integerAtom(-7), three, big,
                                         vm::integerAtom(0), five, core->doubleToAtom(-1e10), three};
    for (std::initializer_list<Atom> values : {numbers, mixed}) {
        for (int32_t descending : {0, 2}) {
            Atom array = callGlobal("restOf", values);
            Atom byComparator = call(array, "sort", {byValue, vm::integerAtom(8 | descending)});
            Atom byNumericSort = call(array, "sort", {vm::integerAtom(16 | 8 | descending)});
            EXPECT_EQ(text(byComparator), text(byNumericSort)) << text(array) << " descending " << descending;
        }
    }
    Atom array = callGlobal("restOf", mixed);
    call(array, "sort", {byValue});
    EXPECT_EQ(text(array), "-10000000000,-7,0,2,3,3,3,5,5,10000000000,10000000000");
}

TEST_F(ProgramTest, ArgumentsAreCountedAndCoerced)
{
    Atom p = construct("Point", {});
    EXPECT_EQ(number(core, get(p, "x")), 0) << "optional arguments take their defaults";
    EXPECT_EQ(call(p, "pair", {vm::integerAtom(1), vm::integerAtom(2)}), vm::integerAtom(12));
    EXPECT_EQ(errorOf([&] { call(p, "pair", {vm::integerAtom(1)}); }), 1063);
    EXPECT_EQ(errorOf([&] { call(p, "pair", {vm::integerAtom(1), vm::integerAtom(2), vm::integerAtom(3)}); }), 1063);
    EXPECT_EQ(call(p, "addHits", {core->doubleToAtom(3.7)}), vm::integerAtom(3));
    // An integer atom wider than 32 bits reaches an int parameter as its low 32 bits.
    EXPECT_EQ(call(p, "addHits", {vm::integerAtom((int64_t(1) << 33) + 5)}), vm::integerAtom(8));
    EXPECT_EQ(call(p, "addUnsigned", {vm::integerAtom(-1)}), core->uintToAtom(4294967295u));
    EXPECT_EQ(call(p, "addUnsigned", {vm::integerAtom((int64_t(1) << 32) + 5)}), vm::integerAtom(5));
    EXPECT_EQ(text(call(p, "greet", {vm::integerAtom(5)})), "Hello, 5 from p");
    EXPECT_EQ(errorOf([&] { callGlobal("safeLength", {str("not a point")}); }), 1034);
    // Arguments that already have their declared type and ones that need converting, with the last
    // ones beyond the argument registers.
    Atom p3 = construct("Point3", {});
    struct Case {
        Atom f;
        Atom g;
        Atom p;
        double expected;
    } cases[] = {{vm::integerAtom(6), core->doubleToAtom(0.5), p, 1091.5},
                 {str("7"), vm::integerAtom(2), vm::kNullObjectAtom, 99},
                 {core->doubleToAtom(6.9), str("0.25"), p3, 1091.25},
                 {vm::kTrueAtom, vm::kUndefinedAtom, vm::kUndefinedAtom, std::nan("")}};
    for (const Case& c : cases) {
        Atom result = callGlobal("weigh", {vm::integerAtom(1), vm::integerAtom(2), vm::integerAtom(3),
                                           vm::integerAtom(4), vm::integerAtom(5), c.f, c.g, c.p});
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(number(core, result)));
        else
            EXPECT_EQ(number(core, result), c.expected);
    }
    EXPECT_EQ(errorOf([&] {
                  callGlobal("weigh", {vm::integerAtom(1), vm::integerAtom(2), vm::integerAtom(3), vm::integerAtom(4),
                                       vm::integerAtom(5), vm::integerAtom(6), vm::integerAtom(0),
                                       construct("Bag", {})});
              }),
              1034);
}

TEST_F(ProgramTest, TheExecutionManagerCallsWithTheReceiverInFront)
{
    auto* manager = static_cast<vm::DefaultExecutionManager*>(core->executionManager);
    Atom p = construct("Point", {});
    vm::VTable* vtable = objectOf(p)->vtable();
    vm::MethodEnv* pair = vtable->methodAt(
        vm::TraitsBindings::idOf(toplevel->lookupBinding(vtable->traits(), programName("pair"))));
    Atom args[2] = {vm::integerAtom(4), vm::integerAtom(2)};
    EXPECT_EQ(manager->call(pair, p, 2, args), vm::integerAtom(42));
    std::vector<Atom> many(600, vm::integerAtom(1));
    EXPECT_EQ(errorOf([&] { manager->call(pair, p, int32_t(many.size()), many.data()); }), 1063)
        << "a large argument copy lives on the scratch stack and is released by the unwinding";
    EXPECT_EQ(manager->call(pair, p, 2, args), vm::integerAtom(42));
}

TEST_F(ProgramTest, ClassObjectsCoerceAndConstruct)
{
    Atom intClass = toplevel->intClass()->toAtom();
    Atom uintClass = toplevel->uintClass()->toAtom();
    Atom argv[2] = {vm::kNullObjectAtom, core->doubleToAtom(3.9)};
    EXPECT_EQ(objectOf(intClass)->call(1, argv), vm::integerAtom(3));
    EXPECT_EQ(objectOf(intClass)->construct(1, argv), vm::integerAtom(3));
    EXPECT_EQ(objectOf(intClass)->construct(0, argv), vm::integerAtom(0));
    argv[1] = vm::integerAtom(-1);
    EXPECT_EQ(objectOf(uintClass)->call(1, argv), core->uintToAtom(4294967295u));
    Atom p = construct("Point", {});
    vm::ClassClosure* point = objectOf(toplevel->getProperty(global->toAtom(), programName("Point"),
                                                             global->vtable()))->asClassClosure();
    argv[1] = p;
    EXPECT_EQ(point->call(1, argv), p);
    argv[1] = vm::kNullObjectAtom;
    EXPECT_EQ(point->call(1, argv), vm::kNullObjectAtom);
    argv[1] = vm::integerAtom(1);
    EXPECT_EQ(errorOf([&] { point->call(1, argv); }), 1034);
    EXPECT_EQ(errorOf([&] { point->call(0, argv); }), 1112);
    EXPECT_EQ(errorOf([&] { toplevel->classClass()->construct(0, argv); }), 1115);
    EXPECT_TRUE(point->isType(p));
    EXPECT_EQ(toplevel->instanceOf(p, point->toAtom()), vm::kTrueAtom);
    EXPECT_EQ(toplevel->instanceOf(p, toplevel->objectClass()->toAtom()), vm::kTrueAtom);
    EXPECT_EQ(errorOf([&] { toplevel->instanceOf(p, p); }), 1040);

    vm::ClassClosure* bag = objectOf(toplevel->getProperty(global->toAtom(), programName("Bag"),
                                                           global->vtable()))->asClassClosure();
    bag->setPrototype(nullptr);
    Atom first = construct("Bag", {});
    EXPECT_EQ(objectOf(first)->delegate(), toplevel->objectPrototype())
        << "a class without a prototype takes Object's for its first instance";
    EXPECT_EQ(bag->prototype(), toplevel->objectPrototype());
}

TEST_F(ProgramTest, SubclassesOverrideAndShareEnvironments)
{
    Atom p3 = construct("Point3", {vm::integerAtom(2), vm::integerAtom(3), vm::integerAtom(6)});
    EXPECT_EQ(number(core, call(p3, "length", {})), 7);
    EXPECT_EQ(number(core, get(p3, "x")), 2) << "the super constructor ran";
    vm::VTable* derived = objectOf(p3)->vtable();
    vm::VTable* base = derived->base();
    uint32_t shared = 0;
    for (uint32_t id = 0; id < base->methodCount(); ++id)
        shared += base->methodAt(id) && derived->methodAt(id) == base->methodAt(id);
    EXPECT_GT(shared, 0u);
    EXPECT_LT(shared, base->methodCount());
}

TEST_F(ProgramTest, TypeofTellsFunctionsFromOtherObjects)
{
    Atom p3 = construct("Point3", {vm::integerAtom(2), vm::integerAtom(3), vm::integerAtom(6)});
    Atom pointClass = toplevel->getProperty(global->toAtom(), programName("Point"), global->vtable());
    EXPECT_EQ(core->typeOf(p3), core->constant(vm::CoreString::Object));
    EXPECT_EQ(core->typeOf(pointClass), core->constant(vm::CoreString::Object));
    EXPECT_EQ(core->typeOf(get(p3, "length")), core->constant(vm::CoreString::Function));
}

TEST_F(ProgramTest, NewclassChecksTheBaseClassObject)
{
    vm::MethodFrame frame;
    frame.enter(core, programEnv);
    Atom scope = global->toAtom();
    vm::Traits* scopeType = global->traits();
    vm::ClassClosure* object = toplevel->objectClass();
    EXPECT_EQ(errorOf([&] {
                  vm::aotNewClass(programEnv, vm::TestprogramBlock::ClassId::Point3, &scopeType, object, 0, 1, &scope);
              }),
              1108)
        << "a base class object that is not the declared base";
    EXPECT_EQ(errorOf([&] {
                  vm::aotNewClass(programEnv, vm::TestprogramBlock::ClassId::Point3, &scopeType, nullptr, 0, 1, &scope);
              }),
              1009)
        << "no base class object for a class with a base";
    frame.exit(core);
}

TEST_F(ProgramTest, AMethodEnvironmentMustMatchItsDeclarer)
{
    vm::MethodInfo* length = programEnv->blockEnv()->pool()->methodAt(10);
    ASSERT_NE(length->declaringTraits(), programEnv->scope()->vtable()->traits());
    EXPECT_EQ(errorOf([&] { vm::MethodEnv::create(length, programEnv->scope()); }), 1107);
}

TEST_F(ProgramTest, InterfaceCallsFindTheImplementationByKey)
{
    Atom p = construct("Point", {});
    Atom p3 = construct("Point3", {});
    vm::PoolObject* pool = programEnv->blockEnv()->pool();
    vm::MethodInfo* greet = pool->methodAt(1);
    vm::MethodInfo* count = pool->methodAt(4);
    vm::MethodInfo* unused = pool->methodAt(7);
    vm::MethodFrame frame;
    frame.enter(core, programEnv);
    call(p, "addHits", {vm::integerAtom(2)});
    call(p3, "addHits", {vm::integerAtom(2)});
    Atom argv[2] = {p, str("Ann")};
    EXPECT_EQ(text(vm::aotInterfaceMethodEnv(&frame, uintptr_t(greet), objectOf(p))->invoke(1, argv)),
              "Hello, Ann from p");
    EXPECT_EQ(vm::aotInterfaceMethodEnv(&frame, uintptr_t(count), objectOf(p))->invoke(0, argv), vm::integerAtom(2));
    argv[0] = p3;
    EXPECT_EQ(vm::aotInterfaceMethodEnv(&frame, uintptr_t(count), objectOf(p3))->invoke(0, argv),
              vm::integerAtom(102))
        << "the subclass's override wins";
    EXPECT_EQ(errorOf([&] { vm::aotInterfaceMethodEnv(&frame, uintptr_t(unused), objectOf(p)); }), 1070)
        << "a key the class does not implement is an error, not a call of a slot neighbour";
    frame.exit(core);
}

TEST_F(ProgramTest, InterfaceCallSiteCacheFollowsTheReceiverType)
{
    Atom p = construct("Point", {});
    Atom p3 = construct("Point3", {});
    Atom t = construct("Tally", {});
    call(p, "addHits", {vm::integerAtom(2)});
    call(p3, "addHits", {vm::integerAtom(2)});
    vm::PoolObject* pool = programEnv->blockEnv()->pool();
    auto count = uintptr_t(pool->methodAt(4));
    vm::MethodFrame frame;
    frame.enter(core, programEnv);
    // Two types alternating, a subclass overriding, and a third type pushing one out of the site.
    vm::InterfaceCallCache site;
    struct Case {
        Atom receiver;
        int64_t expected;
    };
    for (Case c : {Case {p, 2}, Case {t, 7}, Case {p, 2}, Case {p3, 102}, Case {t, 7}, Case {p3, 102},
                   Case {p, 2}, Case {t, 7}}) {
        Atom argv[1] = {c.receiver};
        EXPECT_EQ(vm::aotInterfaceMethodEnvCached(&frame, &site, count, objectOf(c.receiver))->invoke(0, argv),
                  vm::integerAtom(c.expected));
    }
    auto unused = uintptr_t(pool->methodAt(7));
    vm::InterfaceCallCache other;
    EXPECT_EQ(errorOf([&] { vm::aotInterfaceMethodEnvCached(&frame, &other, unused, objectOf(t)); }), 1070);
    EXPECT_EQ(errorOf([&] { vm::aotInterfaceMethodEnvCached(&frame, &other, unused, objectOf(t)); }), 1070)
        << "a failed search is not cached";
    EXPECT_EQ(errorOf([&] { vm::aotInterfaceMethodEnvCached(&frame, &site, count, nullptr); }), 1009);
    frame.exit(core);
}

TEST_F(ProgramTest, ClosuresCaptureTheirScope)
{
    Atom add5 = callGlobal("makeAdder", {vm::integerAtom(5)});
    Atom add7 = callGlobal("makeAdder", {vm::integerAtom(7)});
    Atom argv[2] = {vm::kUndefinedAtom, vm::integerAtom(10)};
    EXPECT_EQ(number(core, objectOf(add5)->call(1, argv)), 15);
    EXPECT_EQ(number(core, objectOf(add7)->call(1, argv)), 17);
    auto* f5 = static_cast<vm::FunctionObject*>(objectOf(add5));
    auto* f7 = static_cast<vm::FunctionObject*>(objectOf(add7));
    EXPECT_NE(f5->prototype(), f7->prototype());
    EXPECT_EQ(f5->prototype()->getAtomProperty(core->constant(vm::CoreString::Constructor)->toAtom()), add5);
    EXPECT_TRUE(f5->isFunction());
    EXPECT_EQ(number(core, call(add5, "call", {vm::kNullObjectAtom, vm::integerAtom(1)})), 6);
    Atom made = f5->construct(1, argv);
    EXPECT_EQ(objectOf(made)->delegate(), f5->prototype()) << "new f() delegates to f's prototype";
}

TEST_F(ProgramTest, MethodClosuresKeepTheirReceiver)
{
    Atom p = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    Atom length = get(p, "length");
    EXPECT_EQ(get(p, "length"), length) << "reading o.m twice gives the same closure";
    Atom other = construct("Point", {vm::integerAtom(6), vm::integerAtom(8)});
    EXPECT_NE(get(other, "length"), length);
    Atom argv[1] = {vm::kNullObjectAtom};
    EXPECT_EQ(number(core, objectOf(length)->call(0, argv)), 5);
    EXPECT_EQ(errorOf([&] { objectOf(length)->construct(0, argv); }), 1064);
}

vm::ArrayObject* arrayOf(Atom atom)
{
    vm::ArrayObject* array = vm::ArrayObject::fromAtom(atom);
    EXPECT_NE(array, nullptr);
    return array;
}

TEST_F(ProgramTest, RestArraysAndTheArgumentsObjectHoldTheExtraArguments)
{
    EXPECT_EQ(arrayOf(callGlobal("restOf", {vm::integerAtom(1)}))->getLength(), 0u);
    vm::ArrayObject* rest = arrayOf(callGlobal("restOf", {vm::integerAtom(1), str("a"), vm::integerAtom(2)}));
    ASSERT_EQ(rest->getLength(), 2u);
    EXPECT_EQ(text(rest->getUintProperty(0)), "a");
    EXPECT_EQ(rest->getUintProperty(1), vm::integerAtom(2));
    vm::ArrayObject* literal = arrayOf(callGlobal("literalOf", {vm::kNullObjectAtom, str("b")}));
    ASSERT_EQ(literal->getLength(), 2u);
    EXPECT_EQ(literal->getUintProperty(0), vm::kNullObjectAtom);

    // The declaration language cannot mark a method that reads `arguments`; this is the flag a
    // compiler writes for one, set before the method's first call.
    vm::MethodInfo* method =
        programEnv->blockEnv()->pool()->methodAt(vm::TestprogramProgramBodies::MethodId::Point_argumentsOf);
    method->clearFlags(vm::MethodInfo::kNeedRest);
    method->setFlags(vm::MethodInfo::kNeedArguments);
    Atom p = construct("Point", {});
    vm::ArrayObject* arguments = arrayOf(call(p, "argumentsOf", {vm::integerAtom(7), str("x"), vm::integerAtom(9)}));
    ASSERT_EQ(arguments->getLength(), 3u) << "the extra arguments are in the arguments object";
    EXPECT_EQ(arguments->getUintProperty(0), vm::integerAtom(7));
    EXPECT_EQ(arguments->getUintProperty(2), vm::integerAtom(9));
    Atom calleeName = str("callee");
    EXPECT_FALSE(arguments->getAtomPropertyIsEnumerable(calleeName));
    Atom callee = arguments->getAtomProperty(calleeName);
    ASSERT_EQ(vm::atomKind(callee), vm::kObjectTag);
    vm::VMObject* closure = objectOf(callee)->asMethodClosure();
    ASSERT_NE(closure, nullptr) << "a method's callee is a method closure";
    EXPECT_EQ(static_cast<vm::MethodClosure*>(closure)->savedReceiver(), p);
    EXPECT_EQ(arrayOf(call(p, "argumentsOf", {vm::integerAtom(1)}))->getLength(), 1u);
    EXPECT_EQ(errorOf([&] { call(p, "argumentsOf", {}); }), 1063);
}

TEST_F(ProgramTest, ApplySpreadsAnArrayOverTheArguments)
{
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    Atom p = construct("Point", {});
    Atom pair = get(p, "pair");
    Atom values[2] = {vm::integerAtom(4), vm::integerAtom(2)};
    Atom array = arrays->newArrayFromValues(values, 2)->toAtom();
    EXPECT_EQ(call(pair, "apply", {vm::kNullObjectAtom, array}), vm::integerAtom(42))
        << "a method closure keeps its own receiver";
    std::vector<Atom> many(600, vm::integerAtom(1));
    Atom large = arrays->newArrayFromValues(many.data(), uint32_t(many.size()))->toAtom();
    EXPECT_EQ(errorOf([&] { call(pair, "apply", {vm::kNullObjectAtom, large}); }), 1063);
    EXPECT_EQ(errorOf([&] { call(pair, "apply", {vm::kNullObjectAtom, vm::kUndefinedAtom}); }), 1063)
        << "an undefined array passes no arguments";
    EXPECT_EQ(errorOf([&] { call(pair, "apply", {vm::kNullObjectAtom, str("4,2")}); }), 1116);
    EXPECT_EQ(errorOf([&] { call(pair, "apply", {vm::kNullObjectAtom, p}); }), 1116);

    Atom add5 = callGlobal("makeAdder", {vm::integerAtom(5)});
    Atom three[1] = {vm::integerAtom(3)};
    EXPECT_EQ(call(add5, "apply", {vm::kNullObjectAtom, arrays->newArrayFromValues(three, 1)->toAtom()}),
              vm::integerAtom(8));
    Atom rest[3] = {vm::integerAtom(0), str("r"), str("s")};
    Atom restOf = get(global->toAtom(), "restOf");
    EXPECT_EQ(arrayOf(call(restOf, "apply", {vm::kNullObjectAtom, arrays->newArrayFromValues(rest, 3)->toAtom()}))
                  ->getLength(),
              2u);
}

TEST_F(ProgramTest, TypeErrorOfANullReceiverIsCaughtByTheCompiledHandler)
{
    EXPECT_EQ(number(core, callGlobal("safeLength", {vm::kNullObjectAtom})), -1);
    Atom error = get(global->toAtom(), "lastError");
    ASSERT_EQ(vm::atomKind(error), vm::kObjectTag);
    EXPECT_EQ(get(error, "errorID"), vm::integerAtom(1009));
    EXPECT_EQ(text(call(error, "toString", {})), "TypeError: " + text(core->formatErrorMessage(1009)->toAtom()));
    Atom p = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    EXPECT_EQ(number(core, callGlobal("safeLength", {p})), 5);
    EXPECT_EQ(errorOf([&] { callGlobal("unsafeLength", {vm::kNullObjectAtom}); }), 1009)
        << "without a handler the error leaves through the outer try frame";
}

TEST_F(ProgramTest, OperatorsFollowTheOperandTypes)
{
    vm::MethodFrame frame;
    frame.enter(core, programEnv);
    EXPECT_EQ(text(vm::aotAdd(&frame, str("a"), vm::integerAtom(1))), "a1");
    EXPECT_EQ(number(core, vm::aotAdd(&frame, vm::integerAtom(2147483647), vm::integerAtom(1))), 2147483648.0);
    EXPECT_EQ(text(vm::aotTypeof(&frame, vm::kNullObjectAtom)), "object");
    EXPECT_EQ(text(vm::aotTypeof(&frame, vm::kUndefinedAtom)), "undefined");
    EXPECT_EQ(text(vm::aotTypeof(&frame, toplevel->objectClass()->toAtom())), "object");
    Atom nan = core->doubleToAtom(std::nan(""));
    EXPECT_FALSE(vm::aotLessEquals(&frame, nan, vm::integerAtom(1)));
    EXPECT_FALSE(vm::aotGreaterEquals(&frame, nan, vm::integerAtom(1)));
    EXPECT_EQ(vm::aotTruncateToUint32(-1.5), 0u);
    EXPECT_EQ(vm::aotAtomToInt32(&frame, core->doubleToAtom(3e9)), 2147483647);
    EXPECT_EQ(vm::aotDoubleToInt32(3e9), -1294967296);
    EXPECT_EQ(vm::aotCoerce(toplevel, vm::kUndefinedAtom, core->types->builtin(vm::kBuiltinString)),
              vm::kNullStringAtom);
    EXPECT_EQ(vm::aotCoerce(toplevel, vm::kUndefinedAtom, core->types->builtin(vm::kBuiltinObject)),
              vm::kNullObjectAtom);
    Atom bag = construct("Bag", {});
    EXPECT_EQ(text(vm::aotAdd(&frame, str("x"), bag)), "x[object Bag]");
    Atom pairs[4] = {str("a"), vm::integerAtom(1), str("a"), vm::integerAtom(2)};
    EXPECT_EQ(get(vm::aotNewObject(&frame, 2, pairs)->toAtom(), "a"), vm::integerAtom(1));
    pairs[0] = vm::kNullStringAtom;
    EXPECT_EQ(errorOf([&] { vm::aotNewObject(&frame, 1, pairs); }), 1009);
    EXPECT_EQ(errorOf([&] { vm::aotGetIntProperty(&frame, 1, str("abc")); }), 1069);
    frame.exit(core);
}

TEST_F(ProgramTest, RunTimeNamesCompleteTheirTemplates)
{
    vm::MethodFrame frame;
    frame.enter(core, programEnv);
    Atom p = construct("Point", {vm::integerAtom(3), vm::integerAtom(4)});
    vm::Multiname templateName;
    toplevel->publicName(core->internConstantString("unused"), templateName);
    templateName.name = nullptr;
    templateName.flags |= vm::Multiname::kRuntimeName;
    EXPECT_EQ(number(core, vm::aotGetPropertyLate(&frame, &templateName, str("y"), p)), 4);
    vm::aotSetPropertyLate(&frame, &templateName, str("x"), p, vm::integerAtom(9));
    EXPECT_EQ(number(core, get(p, "x")), 9);
    Atom bag = construct("Bag", {});
    vm::aotSetPropertyLate(&frame, &templateName, vm::integerAtom(5), bag, str("five"));
    EXPECT_EQ(text(objectOf(bag)->getAtomProperty(str("5"))), "five") << "an int name is interned as its text";
    EXPECT_EQ(vm::aotDeleteProperty(&frame, &templateName, str("5"), bag), vm::kTrueAtom);
    EXPECT_EQ(objectOf(bag)->getUintProperty(5), vm::kUndefinedAtom);
    EXPECT_EQ(vm::aotDeleteProperty(&frame, &templateName, str("x"), p), vm::kFalseAtom) << "a bound name stays";
    EXPECT_EQ(errorOf([&] { vm::aotDeleteProperty(&frame, &templateName, str("x"), vm::integerAtom(1)); }), 1120);
    EXPECT_EQ(errorOf([&] { vm::aotGetPropertyRuntimeNs(&frame, &templateName, str("ns"), p); }), 1080);
    EXPECT_EQ(errorOf([&] { vm::aotGetDescendants(&frame, &templateName, vm::integerAtom(1)); }), 1016);
    EXPECT_EQ(errorOf([&] { vm::aotGetDescendants(&frame, &templateName, p); }), 1016);
    EXPECT_EQ(errorOf([&] { vm::aotCheckFilter(&frame, p); }), 1123);
    frame.exit(core);
}

TEST_F(ProgramTest, InstructionOperationsOnUntypedOperands)
{
    Atom bag = construct("Bag", {});
    vm::VMObject* o = objectOf(bag);
    o->setAtomProperty(str("-1"), str("minus one"));
    o->setAtomProperty(str("1.5"), str("one and a half"));
    o->setUintProperty(5, str("five"));
    EXPECT_EQ(text(programEnv->getpropertyByInt(bag, -1)), "minus one");
    EXPECT_EQ(text(programEnv->getpropertyByDouble(bag, 1.5)), "one and a half");
    EXPECT_EQ(text(programEnv->getpropertyByDouble(bag, 5.0)), "five");
    EXPECT_EQ(errorOf([&] { programEnv->getpropertyByInt(str("abc"), 2); }), 1069) << "strings have no indexes";
    EXPECT_EQ(errorOf([&] { programEnv->setpropertyByInt(vm::integerAtom(3), 1, bag); }), 1056);
    EXPECT_EQ(toplevel->in(vm::integerAtom(5), bag), vm::kTrueAtom);
    EXPECT_EQ(toplevel->in(str("5"), bag), vm::kTrueAtom);
    EXPECT_EQ(toplevel->in(str("k"), bag), vm::kTrueAtom) << "a binding of the class";
    EXPECT_EQ(toplevel->in(str("toString"), bag), vm::kTrueAtom) << "found on the prototype";
    EXPECT_EQ(toplevel->in(str("nothing"), bag), vm::kFalseAtom);

    int32_t count = 0;
    Atom object = bag;
    int32_t index = 0;
    while (programEnv->hasnext2(object, index))
        count += programEnv->nextname(object, index) != vm::kNullStringAtom;
    EXPECT_EQ(count, 3) << "the bag's own keys; the prototype's methods are not enumerable";
    EXPECT_EQ(object, vm::kNullObjectAtom);
    EXPECT_EQ(index, 0);

    vm::Multiname missing;
    toplevel->publicName(core->internConstantString("nowhere"), missing);
    Atom locals[1] = {global->toAtom()};
    EXPECT_EQ(errorOf([&] { programEnv->findproperty(locals, 1, &missing, true, -1); }), 1065);
    EXPECT_EQ(programEnv->findproperty(locals, 1, &missing, false, -1), global->toAtom());
    EXPECT_EQ(programEnv->findproperty(locals, 1, programName("makePoint"), true, -1), global->toAtom());
    Atom errorsGlobal = programEnv->findproperty(locals, 1, programName("TypeError"), true, -1);
    EXPECT_NE(errorsGlobal, toplevel->mainScriptEnv()->global()->toAtom());
    EXPECT_EQ(get(errorsGlobal, "TypeError"), toplevel->getClass(vm::kClassTypeError)->toAtom())
        << "a builtin definition is found in the global of the builtin script that defines it";
    EXPECT_EQ(programEnv->findproperty(locals, 1, programName("Object"), true, -1),
              toplevel->mainScriptEnv()->global()->toAtom());
    EXPECT_EQ(programEnv->finddef(programName("Point")), global);
    EXPECT_EQ(errorOf([&] { programEnv->finddef(&missing); }), 1065);
}

// Collections at every allocation: every store goes through the barriers and every root is registered.
class ProgramStressTest : public ProgramTest {
protected:
    void SetUp() override { start(gc::CollectorSettings::kGreedy); }
};

TEST_F(ProgramStressTest, TheSliceSurvivesCollectionsAtEveryAllocation)
{
    ASSERT_TRUE(collector->greedy());
    Atom p = callGlobal("makePoint", {vm::integerAtom(6), vm::integerAtom(8)});
    collector->collect();
    EXPECT_EQ(number(core, call(p, "length", {})), 10);
    EXPECT_EQ(text(call(p, "greet", {str("Bo")})), "Hello, Bo from p");
    Atom add5 = callGlobal("makeAdder", {vm::integerAtom(5)});
    Atom argv[2] = {vm::kUndefinedAtom, vm::integerAtom(10)};
    EXPECT_EQ(number(core, objectOf(add5)->call(1, argv)), 15);
    EXPECT_EQ(number(core, callGlobal("safeLength", {vm::kNullObjectAtom})), -1);
    EXPECT_EQ(get(get(global->toAtom(), "lastError"), "errorID"), vm::integerAtom(1009));
    Atom length = get(p, "length");
    collector->collect();
    EXPECT_EQ(get(p, "length"), length) << "a closure in use stays the cached one";
    for (int32_t i = 0; i < 40; ++i) {
        Atom other = construct("Point", {vm::integerAtom(i), vm::integerAtom(0)});
        EXPECT_EQ(number(core, objectOf(get(other, "length"))->call(0, argv)), i);
    }
    Atom bag = construct("Bag", {});
    for (uint32_t i = 0; i < 20; ++i)
        objectOf(bag)->setUintProperty(i, core->intToString(int32_t(i))->toAtom());
    collector->collect();
    EXPECT_EQ(text(objectOf(bag)->getUintProperty(13)), "13");
    Atom rest = callGlobal("restOf", {vm::integerAtom(1), str("a"), p});
    Atom lengthArgs[1] = {vm::kNullObjectAtom};
    Atom applied = call(length, "apply", {vm::kNullObjectAtom, callGlobal("restOf", {vm::integerAtom(1)})});
    Atom literal = callGlobal("literalOf", {p, rest});
    collector->collect();
    EXPECT_EQ(number(core, applied), 10);
    EXPECT_EQ(objectOf(literal)->getUintProperty(1), rest);
    EXPECT_EQ(text(objectOf(rest)->getUintProperty(0)), "a");
    EXPECT_EQ(objectOf(rest)->getUintProperty(1), p);
    EXPECT_EQ(number(core, objectOf(length)->call(0, lengthArgs)), 10);
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

TEST_F(ProgramTest, ErrorInstancesAreMadeRepeatedlyAndCallPrototypeMethods)
{
    vm::ClassClosure* errorClass = toplevel->getClass(vm::kClassError);
    for (int32_t i = 0; i < 3; ++i) {
        Atom argv[2] = {errorClass->toAtom(), str("boom")};
        Atom error = errorClass->construct(1, argv);
        EXPECT_EQ(text(get(error, "message")), "boom");
        EXPECT_EQ(text(call(error, "toString", {})), "Error: boom");
    }
}

} // namespace
} // namespace vmtest

namespace vmtest {
namespace {

using exectest::u30;

// A byte-code block whose script (or, with onActivation, the activation of its initializer)
// declares x:Number, n:int = 5, s:String = "a", u (untyped), const k:String = "K" and z:int; the
// script initializer only returns (with onActivation, it returns a new activation).
std::vector<uint8_t> slotDefaultsBlock(bool onActivation)
{
    std::vector<uint8_t> out = {16, 0, 46, 0};
    u30(out, 2);
    u30(out, 5);
    u30(out, 0);
    u30(out, 0);
    const char* const strings[] = {"", "x", "n", "s", "u", "k", "a", "K", "int", "Number", "String", "z"};
    u30(out, 13);
    for (const char* s : strings) {
        u30(out, uint32_t(std::strlen(s)));
        out.insert(out.end(), s, s + std::strlen(s));
    }
    u30(out, 2);
    out.push_back(0x16);
    u30(out, 1);
    u30(out, 1);
    // Multinames 1..9: x n s u k int Number String z, all public.
    u30(out, 10);
    for (uint32_t name : {2, 3, 4, 5, 6, 9, 10, 11, 12}) {
        out.push_back(0x07);
        u30(out, 1);
        u30(out, name);
    }
    // (name, kind, slot id, type, value index, value kind)
    const uint32_t traits[][6] = {{1, 0x00, 1, 7, 0, 0}, {2, 0x00, 2, 6, 1, 0x03}, {3, 0x00, 3, 8, 7, 0x01},
                                  {4, 0x00, 4, 0, 0, 0}, {5, 0x06, 5, 8, 8, 0x01}, {9, 0x00, 6, 6, 0, 0}};
    auto writeTraits = [&](bool present) {
        if (!present) {
            u30(out, 0);
            return;
        }
        u30(out, 6);
        for (const auto& t : traits) {
            u30(out, t[0]);
            out.push_back(uint8_t(t[1]));
            u30(out, t[2]);
            u30(out, t[3]);
            u30(out, t[4]);
            if (t[4])
                out.push_back(uint8_t(t[5]));
        }
    };
    u30(out, 1);
    for (uint32_t field : {0, 0, 0})
        u30(out, field);
    out.push_back(onActivation ? 0x02 : 0x00);
    u30(out, 0);
    u30(out, 0);
    u30(out, 1);
    u30(out, 0);
    writeTraits(!onActivation);
    u30(out, 1);
    for (uint32_t field : {0, 1, 1, 0, 1})
        u30(out, field);
    if (onActivation) {
        u30(out, 2);
        out.insert(out.end(), {0x57, 0x48});
    } else {
        u30(out, 1);
        out.push_back(0x47);
    }
    u30(out, 0);
    writeTraits(onActivation);
    return out;
}

class SlotDefaultsTest : public ProgramTest {
protected:
    vm::ScriptInitEnv* load(const std::vector<uint8_t>& bytes)
    {
        static const vm::NativeMethodEntry none[] = {{nullptr, 0, nullptr, -1}};
        vm::BlockNatives natives(core, nullptr, nullptr, 0, 0);
        natives.fillMethods(none);
        vm::DomainEnv* domainEnv = programEnv->blockEnv()->domainEnv();
        vm::PoolObject* pool = vm::AbcParser::decode(core, bytes.data(), uint32_t(bytes.size()), toplevel,
                                                     domainEnv->domain(), &natives, 0);
        return vm::ScriptLoader::prepareScripts(toplevel, vm::BlockEnv::create(pool, nullptr, domainEnv));
    }

    void expectDefaults(vm::VMObject* object)
    {
        vm::Atom self = object->toAtom();
        EXPECT_TRUE(std::isnan(core->atomToNumber(get(self, "x"))));
        EXPECT_EQ(get(self, "n"), vm::integerAtom(5));
        EXPECT_EQ(text(get(self, "s")), "a");
        EXPECT_EQ(get(self, "u"), vm::kUndefinedAtom);
        EXPECT_EQ(text(get(self, "k")), "K");
        EXPECT_EQ(get(self, "z"), vm::integerAtom(0));
    }
};

TEST_F(SlotDefaultsTest, TheInterpretedInitializerStoresTheDefaultsFirst)
{
    static const std::vector<uint8_t> bytes = slotDefaultsBlock(false);
    vm::VMObject* object = nullptr;
    ASSERT_EQ(errorOf([&] { object = load(bytes)->ensureRun(); }), 0);
    expectDefaults(object);
}

TEST_F(SlotDefaultsTest, EveryWayOfMakingAnActivationStoresItsDefaults)
{
    static const std::vector<uint8_t> bytes = slotDefaultsBlock(true);
    struct Case {
        const char* name;
        vm::VMObject* (*make)(vm::ScriptInitEnv* env);
    };
    const Case cases[] = {
        {"newActivationAndInit", [](vm::ScriptInitEnv* env) { return env->newActivationAndInit(); }},
        {"aotNewActivation", [](vm::ScriptInitEnv* env) { return vm::aotNewActivation(env); }},
        {"newactivation opcode",
         [](vm::ScriptInitEnv* env) {
             vm::Atom argv[1] = {env->initScript()->toAtom()};
             return objectOf(env->invoke(0, argv));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm::VMObject* activation = nullptr;
        ASSERT_EQ(errorOf([&] { activation = c.make(load(bytes)); }), 0);
        ASSERT_NE(activation, nullptr);
        expectDefaults(activation);
    }
}

TEST_F(SlotDefaultsTest, AnActivationWithoutItsInitializerStartsZeroed)
{
    static const std::vector<uint8_t> bytes = slotDefaultsBlock(true);
    vm::VMObject* activation = nullptr;
    ASSERT_EQ(errorOf([&] { activation = load(bytes)->newActivation(); }), 0);
    vm::MethodEnv* init = activation->vtable()->init();
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init->method()->methodId(), -1);
    EXPECT_EQ(get(activation->toAtom(), "n"), vm::integerAtom(0));
}

TEST_F(ProgramTest, DateAndRegExpNativesAreReachedThroughTheirMethods)
{
    vm::ClassClosure* dateClass = toplevel->getClass(vm::kClassDate);
    ASSERT_NE(dateClass, nullptr);
    EXPECT_EQ(text(call(dateClass->toAtom(), "toString", {})), "[class Date]");
    Atom dateArgv[2] = {dateClass->toAtom(), core->doubleToAtom(86400000.0)};
    Atom date = dateClass->construct(1, dateArgv);
    EXPECT_EQ(number(core, call(date, "getTime", {})), 86400000.0);
    EXPECT_EQ(number(core, call(date, "setTime", {core->doubleToAtom(1000.0)})), 1000.0);
    EXPECT_EQ(number(core, call(date, "valueOf", {})), 1000.0);
    EXPECT_TRUE(std::isnan(number(core, call(date, "setTime", {}))));
    EXPECT_EQ(number(core, call(dateClass->toAtom(), "parse", {str("Thu Jan 1 00:00:02 GMT+0000 1970")})), 2000.0);
    Atom leapDayArgv[2] = {dateClass->toAtom(), core->doubleToAtom(951782400000.0)};
    Atom leapDay = dateClass->construct(1, leapDayArgv);
    EXPECT_EQ(number(core, call(leapDay, "getUTCFullYear", {})), 2000.0);
    EXPECT_EQ(number(core, call(leapDay, "getUTCMonth", {})), 1.0);
    EXPECT_EQ(number(core, call(leapDay, "getUTCDate", {})), 29.0);
    double offset = number(core, call(leapDay, "getTimezoneOffset", {}));
    Atom shiftedArgv[2] = {dateClass->toAtom(), core->doubleToAtom(951782400000.0 - offset * 60000)};
    Atom shifted = dateClass->construct(1, shiftedArgv);
    EXPECT_EQ(number(core, call(shifted, "getFullYear", {})), 2000.0);
    EXPECT_EQ(number(core, call(shifted, "getMonth", {})), 1.0);
    EXPECT_EQ(number(core, call(shifted, "getDate", {})), 29.0);

    vm::ClassClosure* regExpClass = toplevel->getClass(vm::kClassRegExp);
    ASSERT_NE(regExpClass, nullptr);
    Atom regExpArgv[3] = {regExpClass->toAtom(), str("b(\\d+)"), str("g")};
    Atom regExp = regExpClass->construct(2, regExpArgv);
    Atom match = call(regExp, "exec", {str("a b12 b3")});
    EXPECT_EQ(text(get(match, "0")), "b12");
    EXPECT_EQ(text(get(match, "1")), "12");
    EXPECT_EQ(number(core, get(match, "index")), 2.0);
    EXPECT_EQ(text(get(call(regExp, "exec", {str("a b12 b3")}), "0")), "b3");
    EXPECT_EQ(call(regExp, "exec", {str("a b12 b3")}), vm::kNullObjectAtom);
    EXPECT_EQ(text(get(regExp, "source")), "b(\\d+)");
    EXPECT_EQ(get(regExp, "global"), vm::kTrueAtom);
    EXPECT_EQ(call(regExp, "test", {str("b7")}), vm::kTrueAtom);
    EXPECT_EQ(get(regExp, "lastIndex"), vm::integerAtom(2));
    EXPECT_EQ(call(regExp, "test", {str("b7")}), vm::kFalseAtom);
    EXPECT_EQ(get(regExp, "lastIndex"), vm::integerAtom(0));
}

} // namespace
TEST_F(ProgramTest, AProxySubclassAnswersThroughItsOwnOverrides)
{
    vm::Atom lookup = vm::kUndefinedAtom;
    ASSERT_EQ(errorOf([&] { lookup = construct("Lookup", {}); }), 0) << lastMessage;
    auto* proxy = static_cast<vm::VMObject*>(vm::atomPointer(lookup));
    vm::Atom byName = vm::kUndefinedAtom;
    vm::Atom byIndex = vm::kUndefinedAtom;
    vm::Atom byAtom = vm::kUndefinedAtom;
    bool deleted = true;
    std::string names;
    ASSERT_EQ(errorOf([&] {
                  byName = get(lookup, "x");
                  byIndex = proxy->getUintProperty(3);
                  byAtom = proxy->getAtomProperty(str("y"));
                  deleted = proxy->deleteAtomProperty(str("y"));
                  for (int32_t i = proxy->nextNameIndex(0); i != 0; i = proxy->nextNameIndex(i))
                      names += text(proxy->nextName(i)) + " ";
              }),
              0)
        << lastMessage;
    vm::QNameObject* qname = vm::QNameObject::asQName(byName);
    ASSERT_NE(qname, nullptr) << "a read by multiname passes a QName";
    EXPECT_EQ(text(qname->localName()->toAtom()), "x");
    EXPECT_EQ(byIndex, str("3"));
    EXPECT_EQ(byAtom, str("y"));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(names, "n1 n2 n3 ");
    // A hook the subclass does not override keeps Proxy's own body: IllegalOperationError 2091.
    EXPECT_EQ(errorOf([&] { proxy->hasAtomProperty(str("y")); }), 2091);
}

// A player runs content at the newest API version, so its classes' names are versioned by it.
class VersionedProgramTest : public ProgramTest {
protected:
    struct NewestVersion : vm::CodeContext {
        vm::CompatibilityFlags* compatibility() const override { return nullptr; }
        int32_t apiVersion() const override { return vm::VMCore::kApiVersionCount - 1; }
    };
    void SetUp() override { start(gc::CollectorSettings::kIncremental, &context); }
    NewestVersion context;
};

TEST_F(VersionedProgramTest, InFindsThePublicMembersOfTheProgramsClasses)
{
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"length", true}, {"greet", true}, {"x", true}, {"sum", true}, {"scale", true},
                 {"toString", true}, {"nothing", false}};
    Atom point = vm::kUndefinedAtom;
    ASSERT_EQ(errorOf([&] { point = construct("Point", {}); }), 0) << lastMessage;
    vm::MethodFrame frame;
    frame.enter(core, &context);
    for (const Case& c : cases) {
        Atom found = vm::kUndefinedAtom;
        EXPECT_EQ(errorOf([&] { found = toplevel->in(str(c.name), point); }), 0) << lastMessage;
        EXPECT_EQ(found, c.found ? vm::kTrueAtom : vm::kFalseAtom) << c.name;
    }
    EXPECT_EQ(errorOf([&] { toplevel->in(str("x"), vm::kNullObjectAtom); }), 1009);
    frame.exit(core);
}

} // namespace vmtest
