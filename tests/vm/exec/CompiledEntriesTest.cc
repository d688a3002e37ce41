#include "InterpreterFixture.h"

#include "vm/abc/Multiname.h"
#include "vm/core/String.h"
#include "vm/objects/AotElements.h"
#include "vm/objects/AotInterface.h"
#include "vm/objects/AotOperations.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/TypedVectorClass.h"
#include "vm/objects/UIntVectorObject.h"
#include "vm/objects/VMObject.h"
#include "vm/types/BlockEnv.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/types/VectorClass.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"

#include <cmath>
#include <limits>

namespace exectest {

namespace {

using vm::Atom;

// The entries of compiled code, called from the frame of a loaded script as a compiled body would.
class CompiledEntriesTest : public InterpreterTest {
protected:
    void SetUp() override
    {
        InterpreterTest::SetUp();
        env = load("returnvoid");
        env->initScript();
        frame = new vm::AotFrame(env);
    }
    void TearDown() override
    {
        delete frame;
        InterpreterTest::TearDown();
    }

    template <class Vector>
    Vector* vectorOf(int32_t classId, int64_t length, bool fixed = false)
    {
        auto* vectorClass = static_cast<vm::TypedVectorClass*>(toplevel->getClass(classId));
        return static_cast<Vector*>(vectorClass->newVector(length, fixed));
    }
    // The error id in what work throws, 0 when nothing is thrown.
    int32_t errorOf(const std::function<void()>& work)
    {
        std::string message = thrown(work);
        size_t at = message.find('#');
        return at == std::string::npos ? (message.empty() ? 0 : -1) : std::stoi(message.substr(at + 1));
    }
    Atom str(const char* text) { return core->internConstantString(text)->toAtom(); }

    vm::ScriptInitEnv* env = nullptr;
    vm::AotFrame* frame = nullptr;
};

} // namespace

TEST_F(CompiledEntriesTest, VectorElementsByEveryIndexForm)
{
    auto* ints = vectorOf<vm::IntVectorObject>(vm::VectorClass::kIntVectorClassId, 2);
    vm::aotSetIntVectorElement(frame, 0, ints, -5);
    vm::aotSetIntVectorElement(frame, 2, ints, 9);
    EXPECT_EQ(ints->getLength(), 3u) << "a write at the length appends";
    EXPECT_EQ(vm::aotGetIntVectorElement(frame, 0, ints), -5);
    EXPECT_EQ(vm::aotGetIntVectorElementUnsigned(frame, 2, ints), 9);
    EXPECT_EQ(vm::aotGetIntVectorElementByNumber(frame, ints, 2.0), 9);

    auto* uints = vectorOf<vm::UIntVectorObject>(vm::VectorClass::kUIntVectorClassId, 1);
    vm::aotSetUintVectorElement(frame, 0, uints, 4294967295u);
    EXPECT_EQ(vm::aotGetUintVectorElement(frame, 0, uints), 4294967295u);
    EXPECT_EQ(vm::aotGetUintVectorElementUnsigned(frame, 0, uints), 4294967295u);
    EXPECT_EQ(vm::aotGetUintVectorElementByNumber(frame, uints, 0.0), 4294967295u);

    auto* doubles = vectorOf<vm::DoubleVectorObject>(vm::VectorClass::kDoubleVectorClassId, 1);
    vm::aotSetDoubleVectorElement(frame, 0, doubles, 2.5);
    EXPECT_EQ(vm::aotGetDoubleVectorElement(frame, 0, doubles), 2.5);
    EXPECT_EQ(vm::aotGetDoubleVectorElementUnsigned(frame, 0, doubles), 2.5);
    EXPECT_EQ(vm::aotGetDoubleVectorElementByNumber(frame, doubles, 0.0), 2.5);

    auto* fixed = vectorOf<vm::IntVectorObject>(vm::VectorClass::kIntVectorClassId, 1, true);
    const struct {
        const char* what;
        std::function<void()> access;
        int32_t error;
    } failures[] = {
        {"negative index", [&] { vm::aotGetIntVectorElement(frame, -1, ints); }, 1125},
        {"beyond the length", [&] { vm::aotGetUintVectorElementUnsigned(frame, 1, uints); }, 1125},
        {"Number index at the length", [&] { vm::aotGetDoubleVectorElementByNumber(frame, doubles, 1.0); }, 1125},
        {"write past the length", [&] { vm::aotSetIntVectorElement(frame, 5, ints, 1); }, 1125},
        {"append to a fixed vector", [&] { vm::aotSetIntVectorElement(frame, 1, fixed, 1); }, 1125},
        {"null vector", [&] { vm::aotGetIntVectorElement(frame, 0, nullptr); }, 1009},
        {"null vector write", [&] { vm::aotSetDoubleVectorElement(frame, 0, nullptr, 1.0); }, 1009},
    };
    for (const auto& failure : failures)
        EXPECT_EQ(errorOf(failure.access), failure.error) << failure.what;
}

TEST_F(CompiledEntriesTest, SinglePushesGrowPastTheirRoomAndAFixedVectorRefusesThem)
{
    auto* ints = vectorOf<vm::IntVectorObject>(vm::VectorClass::kIntVectorClassId, 0);
    auto* uints = vectorOf<vm::UIntVectorObject>(vm::VectorClass::kUIntVectorClassId, 0);
    auto* doubles = vectorOf<vm::DoubleVectorObject>(vm::VectorClass::kDoubleVectorClassId, 0);
    for (uint32_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(vm::aotPushIntVectorElement(frame, ints, -int32_t(i)), i + 1);
        ASSERT_EQ(vm::aotPushUintVectorElement(frame, uints, 4294967295u - i), i + 1);
        ASSERT_EQ(vm::aotPushDoubleVectorElement(frame, doubles, i + 0.5), i + 1);
    }
    for (uint32_t i = 0; i < 1000; i += 111) {
        EXPECT_EQ(vm::aotGetIntVectorElementUnsigned(frame, i, ints), -int32_t(i));
        EXPECT_EQ(ints->getUintProperty(i), vm::integerAtom(-int64_t(i))) << "the object protocol sees the push";
        EXPECT_EQ(vm::aotGetUintVectorElementUnsigned(frame, i, uints), 4294967295u - i);
        EXPECT_EQ(vm::aotGetDoubleVectorElementUnsigned(frame, i, doubles), i + 0.5);
    }
    EXPECT_EQ(ints->getLength(), 1000u);

    auto* fixed = vectorOf<vm::DoubleVectorObject>(vm::VectorClass::kDoubleVectorClassId, 2, true);
    vm::aotSetDoubleVectorElement(frame, 1, fixed, 7.5);
    EXPECT_EQ(vm::aotGetDoubleVectorElementUnsigned(frame, 1, fixed), 7.5) << "a fixed vector stores within its length";
    EXPECT_EQ(errorOf([&] { vm::aotPushDoubleVectorElement(frame, fixed, 1.0); }), 1126);
    EXPECT_EQ(fixed->getLength(), 2u);
    fixed->setFixed(false);
    EXPECT_EQ(vm::aotPushDoubleVectorElement(frame, fixed, 1.0), 3u) << "unfixed, it grows again";
    EXPECT_EQ(errorOf([&] { vm::aotPushIntVectorElement(frame, nullptr, 1); }), 1009);
}

// The inline element paths of Arrays against what the object protocol answers, on a dense array, one
// with holes, and one whose elements moved to its table.
TEST_F(CompiledEntriesTest, ArrayElementsLeaveTheInlinePathWhereTheArrayIsNotDense)
{
    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* array = arrays->newArrayFromValues(nullptr, 0);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(vm::aotPushArrayElement(frame, array, vm::integerAtom(i)), i + 1);
    vm::aotSetArrayElement(frame, 5, array, str("five"));
    EXPECT_EQ(vm::aotGetArrayElement(frame, 5, array), str("five"));
    EXPECT_EQ(vm::aotGetArrayElement(frame, 99, array), vm::integerAtom(99));

    array->delegate()->setUintProperty(150, str("inherited"));
    vm::aotSetArrayElement(frame, 200, array, str("far"));
    EXPECT_EQ(array->getLength(), 201u) << "a store past the end leaves holes";
    EXPECT_EQ(vm::aotGetArrayElement(frame, 150, array), str("inherited")) << "a hole reads the prototype";
    EXPECT_EQ(vm::aotGetArrayElement(frame, 120, array), vm::kUndefinedAtom);
    EXPECT_EQ(vm::aotPushArrayElement(frame, array, str("after")), 202u);
    vm::aotSetArrayElement(frame, 150, array, str("own"));
    EXPECT_EQ(vm::aotGetArrayElement(frame, 150, array), str("own")) << "a store fills a hole";

    vm::aotSetArrayElement(frame, 3000000000u, array, str("sparse"));
    EXPECT_FALSE(array->isDense()) << "so far out the elements move to the table";
    EXPECT_EQ(vm::aotPushArrayElement(frame, array, str("last")), 3000000002u);
    const struct {
        uint32_t index;
        Atom value;
    } reads[] = {{5, str("five")}, {99, vm::integerAtom(99)}, {150, str("own")}, {201, str("after")},
                 {3000000000u, str("sparse")}, {3000000001u, str("last")}, {1000, vm::kUndefinedAtom}};
    for (const auto& read : reads) {
        EXPECT_EQ(vm::aotGetArrayElement(frame, read.index, array), read.value) << read.index;
        EXPECT_EQ(array->getUintProperty(read.index), read.value) << read.index;
    }
    array->delegate()->delUintProperty(150);
    EXPECT_EQ(errorOf([&] { vm::aotGetArrayElement(frame, 0, nullptr); }), 1009);
}

TEST_F(CompiledEntriesTest, IndexFormsOnKnownObjects)
{
    vm::VMObject* object = toplevel->objectClass()->newPlainInstance();
    vm::aotSetDoublePropertyOnObject(frame, object, str("top"), 4294967295.0);
    EXPECT_EQ(object->getAtomProperty(str("4294967295")), str("top")) << "the largest unsigned index";
    EXPECT_EQ(vm::aotGetDoublePropertyOnObject(frame, object, 4294967295.0), str("top"));
    vm::aotSetDoublePropertyOnObject(frame, object, str("half"), 1.5);
    EXPECT_EQ(object->getAtomProperty(str("1.5")), str("half"));
    vm::aotSetDoublePropertyOnObject(frame, object, str("big"), 4294967296.0);
    EXPECT_EQ(object->getAtomProperty(str("4294967296")), str("big")) << "beyond the unsigned range: a name";
    vm::aotSetIntPropertyOnObject(frame, -1, object, str("minus"));
    EXPECT_EQ(object->getAtomProperty(str("-1")), str("minus"));
    EXPECT_EQ(vm::aotGetIntPropertyOnObject(frame, -1, object), str("minus"));
    vm::aotSetUintPropertyOnObject(frame, 3, object, str("three"));
    EXPECT_EQ(vm::aotGetIntPropertyOnObject(frame, 3, object), str("three"));
    EXPECT_EQ(vm::aotGetUintPropertyOnObject(frame, 3, object), str("three"));

    auto* arrays = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    vm::ArrayObject* array = arrays->newArrayFromValues(nullptr, 0);
    vm::aotSetUintPropertyOnObject(frame, 2, array, vm::integerAtom(7));
    EXPECT_EQ(array->getLength(), 3u);
    EXPECT_EQ(vm::aotGetDoublePropertyOnObject(frame, array, 2.0), vm::integerAtom(7));
}

TEST_F(CompiledEntriesTest, TypeApplicationAndVectorClasses)
{
    vm::ClassClosure* vectorClass = toplevel->getClass(vm::VectorClass::kVectorClassId);
    Atom applied[2] = {vectorClass->toAtom(), toplevel->intClass()->toAtom()};
    EXPECT_EQ(vm::aotApplyType(frame, 2, applied), toplevel->getClass(vm::VectorClass::kIntVectorClassId)->toAtom());
    Atom notFactory[2] = {vm::integerAtom(3), toplevel->intClass()->toAtom()};
    EXPECT_EQ(errorOf([&] { vm::aotApplyType(frame, 2, notFactory); }), 1127);
    Atom plain[2] = {toplevel->objectClass()->newPlainInstance()->toAtom(), vm::kNullObjectAtom};
    EXPECT_EQ(errorOf([&] { vm::aotApplyType(frame, 2, plain); }), 1127);

    EXPECT_EQ(vm::aotVectorClassFor(frame, nullptr, nullptr),
              toplevel->getClass(vm::VectorClass::kObjectVectorClassId));
    vm::ClassClosure* number = toplevel->getClass(vm::kClassNumber);
    EXPECT_EQ(vm::aotVectorClassFor(frame, number->instanceTraits(), number),
              toplevel->getClass(vm::VectorClass::kDoubleVectorClassId));
    EXPECT_EQ(vm::aotVectorClassFor(frame, toplevel->uintClass()->instanceTraits(), toplevel->uintClass()),
              toplevel->getClass(vm::VectorClass::kUIntVectorClassId));
}

TEST_F(CompiledEntriesTest, AddingXmlValuesMakesAList)
{
    vm::XMLClass* xmlClass = vm::XMLClass::of(toplevel);
    Atom first[2] = {xmlClass->toAtom(), str("<a/>")};
    Atom a = xmlClass->construct(1, first);
    Atom second[2] = {xmlClass->toAtom(), str("<b>text</b>")};
    Atom b = xmlClass->construct(1, second);
    Atom pair = vm::aotAdd(frame, a, b);
    vm::XMLListObject* list = vm::XMLListObject::asList(pair);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->length(), 2u);
    EXPECT_EQ(text(vm::aotTypeof(frame, pair)), "xml");
    vm::XMLListObject* three = vm::XMLListObject::asList(vm::aotAdd(frame, pair, a));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->length(), 3u) << "a list operand gives its items";
    EXPECT_EQ(list->length(), 2u) << "the operands stay as they were";
    EXPECT_EQ(text(vm::aotAdd(frame, str("s:"), b)), "s:text") << "with a String the texts are joined";
}

TEST_F(CompiledEntriesTest, ElementTextOfValues)
{
    vm::XMLClass* xmlClass = vm::XMLClass::of(toplevel);
    Atom source[2] = {xmlClass->toAtom(), str("<a>x &amp; y</a>")};
    Atom xml = xmlClass->construct(1, source);
    const struct {
        Atom value;
        const char* text;
    } cases[] = {
        {str("  <a>  "), "&lt;a&gt;"},
        {str("a & b"), "a &amp; b"},
        {vm::kNullObjectAtom, "null"},
        {vm::kUndefinedAtom, "undefined"},
        {vm::kTrueAtom, "true"},
        {vm::integerAtom(5), "5"},
        {xml, "<a>x &amp; y</a>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(vm::aotEscapeElementValue(frame, c.value)->toAtom()), c.text) << c.text;
        EXPECT_EQ(text(run("getlocal1; esc_xelem; returnvalue", {c.value})), c.text) << "interpreted " << c.text;
    }
}

TEST_F(CompiledEntriesTest, CatchTypesOfHandlerRecords)
{
    vm::AotExceptionHandler anyValue {0, 10, 0, {}};
    EXPECT_EQ(vm::aotResolveCatchType(env, &anyValue), toplevel->objectClass()->instanceTraits());

    // A handler of TypeError values whose variable is x.
    vm::AotExceptionHandler named {0, 10, kX, {kTypeError}};
    vm::Traits* scope = vm::aotResolveCatchType(env, &named);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->kind(), vm::Traits::kCatch);
    Atom catchScope = vm::aotNewCatchScope(frame, scope);
    const vm::Multiname* x = env->blockEnv()->multiname(kX);
    intptr_t binding = toplevel->lookupBinding(scope, x);
    EXPECT_EQ(vm::TraitsBindings::kindOf(binding), vm::TraitsBindings::kVar) << "x is the scope's slot";
    vm::VTable* vtable = toplevel->vtableOfAtom(catchScope);
    toplevel->setProperty(catchScope, x, vm::kNullObjectAtom, vtable);
    EXPECT_EQ(toplevel->getProperty(catchScope, x, vtable), vm::kNullObjectAtom);
    Atom plain = toplevel->objectClass()->newPlainInstance()->toAtom();
    EXPECT_EQ(errorOf([&] { toplevel->setProperty(catchScope, x, plain, vtable); }), 1034)
        << "the slot has the handler's type";
    EXPECT_EQ(vm::VMObject::definingCodeContext(static_cast<vm::VMObject*>(vm::atomPointer(catchScope))), nullptr);
}

TEST_F(CompiledEntriesTest, ObjectsThatAreNotFunctions)
{
    EXPECT_EQ(vm::VMObject::definingCodeContext(nullptr), nullptr);
    EXPECT_EQ(vm::VMObject::functionCodeContextIfFunction(nullptr), nullptr);
    vm::VMObject* plain = toplevel->objectClass()->newPlainInstance();
    EXPECT_EQ(vm::VMObject::functionCodeContextIfFunction(plain), nullptr);

    vm::VMObject* notCallable = plain;
    Atom argv[1] = {vm::kNullObjectAtom};
    EXPECT_EQ(errorOf([&] { notCallable->invokeCall(0, argv); }), 1006);
    EXPECT_EQ(errorOf([&] { notCallable->invokeCallNoArgs(); }), 1006);
}

// The remainder of whole operands is taken in integers; every case must give fmod's value to the bit,
// sign of zero included.
TEST(CompiledModulo, AgreesWithFmodToTheBit)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x;
        double y;
    } cases[] = {
        {7, 3}, {-7, 3}, {7, -3}, {-7, -3}, {-4, 2}, {4, -2}, {0, 5}, {-0.0, 5}, {0, -5}, {-0.0, -5},
        {5, 0}, {5, -0.0}, {0, 0}, {-5, 0}, {-2147483648.0, -1}, {-2147483648.0, 2147483647}, {2147483647, -1},
        {-9007199254740993.0, 10}, {4611686018427387904.0, 3}, {-9223372036854775808.0, -1},
        {-9223372036854775808.0, 3}, {9223372036854775808.0, 7}, {2e19, 7}, {5, 9223372036854775808.0},
        {2374238949.0 * 1103515245 + 12345, 2147483648.0}, {7.5, 2}, {7, 2.5}, {-7.5, -2}, {1e300, 3},
        {inf, 3}, {3, inf}, {-3, -inf}, {nan, 3}, {3, nan}, {0.5, 1e-300},
    };
    for (const auto& c : cases) {
        double expected = std::fmod(c.x, c.y);
        double actual = vm::aotModulo(c.x, c.y);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual)) << c.x << " % " << c.y;
            continue;
        }
        EXPECT_EQ(actual, expected) << c.x << " % " << c.y;
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << c.x << " % " << c.y;
    }
}

} // namespace exectest
