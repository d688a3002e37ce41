#include "BuiltinFixture.h"

#include "BuiltinBlock.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/VMDebugger.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ErrorClass.h"
#include "vm/types/Toplevel.h"


namespace builtintest {

namespace {

using ClassId = vm::BuiltinBlock::ClassId;

struct QuietDebugger : vm::VMDebugger {
    bool filterException(vm::Exception*, bool) override { return false; }
};

class ErrorTest : public BuiltinTest {
protected:
    void TearDown() override
    {
        core->debugger = nullptr;
        BuiltinTest::TearDown();
    }

    bool isA(vm::Atom value, uint32_t classId) { return toplevel->getClass(int32_t(classId))->isType(value); }
    int32_t errorId(vm::Atom error) { return core->atomToInt32(get(error, "errorID")); }
    void setName(vm::Atom object, const char* name, vm::Atom value)
    {
        toplevel->setPublicProperty(object, core->internConstantString(name), value);
    }

    QuietDebugger debugger;
};

} // namespace

TEST_F(ErrorTest, ConstructorsKeepTheMessageAsGivenAndConvertTheId)
{
    vm::Atom plain = construct(ClassId::Error, {});
    EXPECT_EQ(text(get(plain, "message")), "");
    EXPECT_EQ(text(get(plain, "name")), "Error");
    EXPECT_EQ(errorId(plain), 0);
    EXPECT_EQ(text(call(plain, "toString", {})), "Error");

    vm::Atom numeric = construct(ClassId::Error, {vm::integerAtom(5), str("7")});
    EXPECT_EQ(get(numeric, "message"), vm::integerAtom(5));
    EXPECT_EQ(errorId(numeric), 7);
    EXPECT_EQ(errorId(construct(ClassId::Error, {str("m"), core->doubleToAtom(3.9)})), 3);
    EXPECT_EQ(errorId(construct(ClassId::Error, {str("m"), str("x")})), 0);

    EXPECT_TRUE(vm::atomIsNull(get(construct(ClassId::IOError, {vm::kNullObjectAtom}), "message")));
    vm::Atom converted = get(construct(ClassId::IOError, {vm::integerAtom(5)}), "message");
    EXPECT_EQ(vm::atomKind(converted), vm::kStringTag);
    EXPECT_EQ(text(converted), "5");
}

TEST_F(ErrorTest, PublicSubclassesNameThemselvesAndPackageErrorsKeepErrorsName)
{
    struct Case {
        uint32_t id;
        const char* name;
        const char* printed;
    };
    const Case cases[] = {
        {ClassId::Error, "Error", "Error: out"},
        {ClassId::DefinitionError, "DefinitionError", "DefinitionError: out"},
        {ClassId::EvalError, "EvalError", "EvalError: out"},
        {ClassId::RangeError, "RangeError", "RangeError: out"},
        {ClassId::ReferenceError, "ReferenceError", "ReferenceError: out"},
        {ClassId::SecurityError, "SecurityError", "SecurityError: out"},
        {ClassId::SyntaxError, "SyntaxError", "SyntaxError: out"},
        {ClassId::TypeError, "TypeError", "TypeError: out"},
        {ClassId::URIError, "URIError", "URIError: out"},
        {ClassId::VerifyError, "VerifyError", "VerifyError: out"},
        {ClassId::UninitializedError, "UninitializedError", "UninitializedError: out"},
        {ClassId::ArgumentError, "ArgumentError", "ArgumentError: out"},
        {ClassId::IOError, "Error", "Error: out"},
        {ClassId::EOFError, "Error", "Error: out"},
        {ClassId::MemoryError, "Error", "Error: out"},
        {ClassId::IllegalOperationError, "Error", "Error: out"},
    };
    for (const Case& c : cases) {
        vm::Atom error = construct(c.id, {str("out")});
        EXPECT_EQ(text(get(error, "name")), c.name) << c.printed;
        EXPECT_EQ(text(call(error, "toString", {})), c.printed);
        EXPECT_TRUE(isA(error, c.id)) << c.printed;
        EXPECT_TRUE(isA(error, ClassId::Error)) << c.printed;
    }
    EXPECT_EQ(text(get(prototypeOf(int32_t(ClassId::IOError))->toAtom(), "name")), "IOError");

    setName(prototypeOf(vm::kClassError)->toAtom(), "name", str("E"));
    EXPECT_EQ(text(get(construct(ClassId::Error, {}), "name")), "E");
    EXPECT_EQ(text(get(construct(ClassId::EOFError, {}), "name")), "E");
    EXPECT_EQ(text(get(construct(ClassId::TypeError, {}), "name")), "TypeError");
}

TEST_F(ErrorTest, ToStringNeedsAnErrorAndJoinsNameAndMessage)
{
    vm::VMObject* errorPrototype = prototypeOf(vm::kClassError);
    EXPECT_EQ(text(call(errorPrototype->toAtom(), "toString", {})), "Error: Error");
    EXPECT_EQ(get(errorPrototype->toAtom(), "errorID"), vm::integerAtom(0));
    EXPECT_EQ(errorPrototype->nextNameIndex(0), 0) << "toString is not enumerable";

    vm::Atom notAnError = caught([&] { call(prototypeOf(int32_t(ClassId::TypeError))->toAtom(), "toString", {}); });
    EXPECT_TRUE(isA(notAnError, ClassId::TypeError));
    EXPECT_EQ(errorId(notAnError), 1034);

    vm::Atom error = construct(ClassId::Error, {vm::integerAtom(12)});
    EXPECT_EQ(text(call(error, "toString", {})), "Error: 12");
    setName(error, "message", str(""));
    setName(error, "name", vm::kNullObjectAtom);
    EXPECT_TRUE(vm::atomIsNull(call(error, "toString", {})));
    setName(error, "message", vm::kUndefinedAtom);
    EXPECT_EQ(text(call(error, "toString", {})), "null: undefined");
}

TEST_F(ErrorTest, CallingAClassConstructsForPublicClassesAndCoercesForPackageClasses)
{
    vm::Atom typeError = callClass(ClassId::TypeError, {str("x")});
    EXPECT_TRUE(isA(typeError, ClassId::TypeError));
    EXPECT_EQ(text(get(typeError, "message")), "x");
    EXPECT_TRUE(isA(callClass(ClassId::Error, {}), ClassId::Error));

    vm::Atom ioError = construct(ClassId::IOError, {str("a")});
    EXPECT_EQ(callClass(ClassId::IOError, {ioError}), ioError);
    EXPECT_TRUE(vm::atomIsNull(callClass(ClassId::IOError, {vm::kUndefinedAtom})));
    vm::Atom mismatch = caught([&] { callClass(ClassId::IOError, {vm::integerAtom(5)}); });
    EXPECT_EQ(errorId(mismatch), 1034);
    vm::Atom count = caught([&] { callClass(ClassId::EOFError, {}); });
    EXPECT_TRUE(isA(count, ClassId::ArgumentError));
    EXPECT_EQ(errorId(count), 1112);
}

TEST_F(ErrorTest, MessagesShowTheTemplateOnlyWhileADebuggerIsAttached)
{
    auto throwError = [&](std::initializer_list<vm::Atom> args) {
        return caught([&] { call(classAtom(ClassId::Error), "throwError", args); });
    };
    vm::Atom plain = throwError({classAtom(ClassId::TypeError), vm::integerAtom(1034), str("A"), str("B")});
    EXPECT_TRUE(isA(plain, ClassId::TypeError));
    EXPECT_EQ(errorId(plain), 1034);
    EXPECT_EQ(text(get(plain, "message")), "Error #1034");
    vm::Atom native = caught([&] { toplevel->throwTypeError(1009); });
    EXPECT_EQ(text(native), "TypeError: Error #1009");
    EXPECT_EQ(text(call(classAtom(ClassId::Error), "getErrorMessage", {vm::integerAtom(1003)})), "Error #1003");

    core->debugger = &debugger;
    vm::Atom described = throwError({classAtom(ClassId::TypeError), vm::integerAtom(1034), str("A"), str("B")});
    EXPECT_EQ(text(get(described, "message")), "Error #1034: Type Coercion failed: cannot convert A to B.");
    vm::Atom missing = throwError({classAtom(ClassId::RangeError), vm::integerAtom(1003)});
    EXPECT_EQ(text(get(missing, "message")), "Error #1003: The radix argument must be between 2 and 36; got .");
    EXPECT_EQ(text(caught([&] { toplevel->throwRangeError(1003, core->internConstantString("37")); })),
              "RangeError: Error #1003: The radix argument must be between 2 and 36; got 37.");
    EXPECT_EQ(text(call(classAtom(ClassId::Error), "getErrorMessage", {vm::integerAtom(1003)})),
              "Error #1003: The radix argument must be between 2 and 36; got %1.");
    EXPECT_EQ(text(call(classAtom(ClassId::Error), "getErrorMessage", {vm::integerAtom(99999)})), "Error #99999");

    vm::Atom noClass = throwError({vm::kNullObjectAtom, vm::integerAtom(1034)});
    EXPECT_TRUE(isA(noClass, ClassId::TypeError));
    EXPECT_EQ(errorId(noClass), 1007);
    vm::Atom notAClass = throwError({str("TypeError"), vm::integerAtom(1009)});
    EXPECT_TRUE(isA(notAClass, ClassId::TypeError));
    EXPECT_EQ(errorId(notAClass), 1034);
}

TEST_F(ErrorTest, PlaceholdersTakeTheFirstSixArgumentsAndOtherDigitsVanish)
{
    struct Case {
        const char* text;
        int32_t count;
        const char* filled;
    };
    vm::Atom args[7] = {str("a"), vm::integerAtom(2), str("c"), str("d"), str("e"), str("f"), str("g")};
    const Case cases[] = {
        {"%1 %2 %3", 3, "a 2 c"},
        {"[%1]", 0, "[]"},
        {"%10", 1, "a0"},
        {"100% %x %", 1, "100% %x %"},
        {"%0%7%8%9", 7, ""},
        {"%6%5%4", 7, "fed"},
        {"%3", 2, ""},
    };
    for (const Case& c : cases) {
        vm::String* filled = vm::ErrorClass::fillPlaceholders(core, core->internConstantString(c.text), args, c.count);
        EXPECT_EQ(text(filled->toAtom()), c.filled) << c.text;
    }
}

TEST_F(ErrorTest, StackTracesNeedADebuggerOrTheSwitch)
{
    vm::CompatibilityFlags* flags = core->currentCompatibility();
    uint8_t saved = flags->word8;
    flags->word8 &= uint8_t(~(1u << (vm::CompatibilityFlags::kStackTracesWithoutDebugger - 16)));

    vm::Atom untraced = construct(ClassId::Error, {str("x")});
    EXPECT_TRUE(vm::atomIsNull(call(untraced, "getStackTrace", {})));

    core->debugger = &debugger;
    vm::Atom traced = construct(ClassId::RangeError, {str("x")});
    EXPECT_EQ(text(call(traced, "getStackTrace", {})).rfind("RangeError: x\n", 0), 0u);
    core->debugger = nullptr;
    EXPECT_TRUE(vm::atomIsNull(call(traced, "getStackTrace", {})));

    flags->word8 = saved;
    EXPECT_EQ(text(call(untraced, "getStackTrace", {})).rfind("Error: x\n", 0), 0u);
}

TEST_F(ErrorTest, ClassConstantsAndPrototypeNames)
{
    EXPECT_EQ(get(classAtom(ClassId::Error), "length"), vm::integerAtom(1));
    EXPECT_EQ(get(classAtom(ClassId::VerifyError), "length"), vm::integerAtom(1));
    EXPECT_EQ(get(classAtom(ClassId::IOError), "length"), vm::kUndefinedAtom);
    EXPECT_EQ(text(get(prototypeOf(int32_t(ClassId::SecurityError))->toAtom(), "name")), "SecurityError");
    EXPECT_NE(prototypeOf(int32_t(ClassId::SecurityError))->nextNameIndex(0), 0) << "name stays enumerable";
}

} // namespace builtintest
