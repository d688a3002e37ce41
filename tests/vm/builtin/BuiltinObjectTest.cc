#include "BuiltinFixture.h"

#include "vm/abc/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <vector>

namespace builtintest {

namespace {

class BuiltinObjectTest : public BuiltinTest {
protected:
    // A function stored on a class's prototype, called with the receiver and the arguments.
    vm::Atom callPrototypeFunction(int32_t classId, const char* name, vm::Atom receiver,
                                   std::initializer_list<vm::Atom> args = {})
    {
        vm::Atom function = get(prototypeOf(classId)->toAtom(), name);
        std::vector<vm::Atom> argv {receiver};
        argv.insert(argv.end(), args);
        return static_cast<vm::VMObject*>(vm::atomPointer(function))->call(int32_t(args.size()), argv.data());
    }
    vm::Atom plainObject() { return toplevel->objectClass()->newPlainInstance()->toAtom(); }
    vm::Atom classConstant(int32_t classId, const char* name)
    {
        return get(toplevel->getClass(classId)->toAtom(), name);
    }
};

TEST_F(BuiltinObjectTest, ObjectPrototypeFunctionsForwardToTheReceiversOwnType)
{
    vm::Atom object = plainObject();
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "hasOwnProperty", object, {}), vm::kFalseAtom);
    static_cast<vm::VMObject*>(vm::atomPointer(object))->setAtomProperty(str("null"), vm::integerAtom(1));
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "hasOwnProperty", object, {}), vm::kTrueAtom)
        << "no name and undefined both test the property named null";
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "hasOwnProperty", object, {vm::kUndefinedAtom}), vm::kTrueAtom);
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "propertyIsEnumerable", object, {str("null")}),
              vm::kTrueAtom);
    callPrototypeFunction(vm::kClassObject, "setPropertyIsEnumerable", object, {str("null"), vm::kFalseAtom});
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "propertyIsEnumerable", object, {str("null")}),
              vm::kFalseAtom);
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "hasOwnProperty", vm::integerAtom(5), {str("x")}),
              vm::kFalseAtom);
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "isPrototypeOf", prototypeOf(vm::kClassObject)->toAtom(),
                                    {object}),
              vm::kTrueAtom);
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "isPrototypeOf", object, {vm::kNullObjectAtom}),
              vm::kFalseAtom);
}

TEST_F(BuiltinObjectTest, ObjectToStringNamesTheTypeAndValueOfReturnsTheReceiver)
{
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassObject, "toString", vm::integerAtom(5))), "[object Number]");
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassObject, "toString", core->doubleToAtom(2.5))), "[object Number]");
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassObject, "toString", plainObject())), "[object Object]");
    vm::VMObject* prototype = prototypeOf(vm::kClassObject);
    EXPECT_EQ(get(prototype->toAtom(), "toString"), get(prototype->toAtom(), "toLocaleString"));
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "valueOf", str("s")), str("s"));
    EXPECT_EQ(callPrototypeFunction(vm::kClassObject, "valueOf", vm::kTrueAtom), vm::kTrueAtom);
    EXPECT_EQ(classConstant(vm::kClassObject, "length"), vm::integerAtom(1));
}

TEST_F(BuiltinObjectTest, EnumerabilityOfAPrimitiveCannotBeSet)
{
    std::string error = thrown([&] {
        callPrototypeFunction(vm::kClassObject, "setPropertyIsEnumerable", str("s"), {str("a"), vm::kFalseAtom});
    });
    EXPECT_NE(error.find("1056"), std::string::npos) << error;
}

TEST_F(BuiltinObjectTest, BooleanPrototypeFunctionsAcceptOnlyBooleans)
{
    vm::Atom prototype = prototypeOf(vm::kClassBoolean)->toAtom();
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassBoolean, "toString", prototype)), "false");
    EXPECT_EQ(callPrototypeFunction(vm::kClassBoolean, "valueOf", prototype), vm::kFalseAtom);
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassBoolean, "toString", vm::kTrueAtom)), "true");
    EXPECT_EQ(callPrototypeFunction(vm::kClassBoolean, "valueOf", vm::kTrueAtom), vm::kTrueAtom);
    for (const char* name : {"toString", "valueOf"}) {
        std::string error = thrown([&] { callPrototypeFunction(vm::kClassBoolean, name, vm::integerAtom(1)); });
        EXPECT_NE(error.find("1004"), std::string::npos) << name << ": " << error;
    }
    EXPECT_EQ(classConstant(vm::kClassBoolean, "length"), vm::integerAtom(1));
    EXPECT_EQ(prototypeOf(vm::kClassBoolean)->nextNameIndex(0), 0) << "nothing enumerable";
}

TEST_F(BuiltinObjectTest, NamespacePrototypeFunctionsGiveTheUri)
{
    vm::Atom prototype = prototypeOf(vm::kClassNamespace)->toAtom();
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassNamespace, "toString", prototype)), "");
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassNamespace, "valueOf", prototype)), "");
    vm::Namespace* ns = core->internNamespace(
        core->newNamespace(core->internConstantString("urn:test"), vm::Namespace::kPublic, 0));
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassNamespace, "toString", ns->toAtom())), "urn:test");
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassNamespace, "valueOf", ns->toAtom())), "urn:test");
    std::string error = thrown([&] { callPrototypeFunction(vm::kClassNamespace, "toString", vm::integerAtom(1)); });
    EXPECT_NE(error.find("1034"), std::string::npos) << error;
    EXPECT_EQ(classConstant(vm::kClassNamespace, "length"), vm::integerAtom(2));
}

TEST_F(BuiltinObjectTest, NamespaceClassMakesPublicNamespacesFromPrefixAndUri)
{
    struct Case {
        std::vector<vm::Atom> args;
        const char* uri;
        const char* prefix;
    };
    vm::Atom qname = construct(vm::kClassQName, {str("urn:q"), str("n")});
    const Case cases[] = {
        {{}, "", ""},
        {{str("urn:a")}, "urn:a", "undefined"},
        {{str("")}, "", ""},
        {{str("p"), str("urn:a")}, "urn:a", "p"},
        {{str("1bad"), str("urn:a")}, "urn:a", "undefined"},
        {{str(""), str("")}, "", ""},
        // A QName gives its URI, not its text "urn:q::n".
        {{qname}, "urn:q", "undefined"},
        {{str("p"), qname}, "urn:q", "p"},
    };
    for (const Case& c : cases) {
        vm::Atom made = vm::kUndefinedAtom;
        EXPECT_EQ(thrown([&] {
                      std::vector<vm::Atom> argv {classAtom(vm::kClassNamespace)};
                      argv.insert(argv.end(), c.args.begin(), c.args.end());
                      made = toplevel->getClass(vm::kClassNamespace)->construct(int32_t(c.args.size()), argv.data());
                  }),
                  "");
        ASSERT_EQ(vm::atomKind(made), vm::kNamespaceTag) << c.uri;
        auto* ns = static_cast<vm::Namespace*>(vm::atomPointer(made));
        EXPECT_EQ(text(ns->uri()->toAtom()), c.uri);
        EXPECT_EQ(text(ns->prefix()), c.prefix) << c.uri;
        EXPECT_EQ(ns->kind(), vm::Namespace::kPublic);
    }

    std::string error = thrown([&] { construct(vm::kClassNamespace, {str("p"), str("")}); });
    EXPECT_NE(error.find("1098"), std::string::npos) << error;

    vm::Atom ns = construct(vm::kClassNamespace, {str("urn:a")});
    EXPECT_EQ(callClass(vm::kClassNamespace, {ns}), ns);
    vm::Atom called = callClass(vm::kClassNamespace, {str("urn:b")});
    ASSERT_EQ(vm::atomKind(called), vm::kNamespaceTag);
    EXPECT_EQ(text(static_cast<vm::Namespace*>(vm::atomPointer(called))->uri()->toAtom()), "urn:b");
}

TEST_F(BuiltinObjectTest, FunctionPrototypeCallAndApplyCoerceTheReceiver)
{
    EXPECT_EQ(text(callPrototypeFunction(vm::kClassFunction, "toString", vm::integerAtom(3))),
              "function Function() {}");
    vm::Atom valueOf = get(prototypeOf(vm::kClassObject)->toAtom(), "valueOf");
    EXPECT_EQ(callPrototypeFunction(vm::kClassFunction, "call", valueOf, {vm::integerAtom(5), str("extra")}),
              vm::integerAtom(5));
    EXPECT_EQ(callPrototypeFunction(vm::kClassFunction, "apply", valueOf, {str("s"), vm::kNullObjectAtom}),
              str("s"));
    for (const char* name : {"call", "apply"}) {
        std::string error = thrown([&] { callPrototypeFunction(vm::kClassFunction, name, vm::integerAtom(1)); });
        EXPECT_NE(error.find("1034"), std::string::npos) << name << ": " << error;
    }
    std::string error = thrown([&] {
        callPrototypeFunction(vm::kClassFunction, "apply", valueOf, {vm::kNullObjectAtom, str("not an array")});
    });
    EXPECT_NE(error.find("1116"), std::string::npos) << error;
    EXPECT_EQ(prototypeOf(vm::kClassFunction)->nextNameIndex(0), 0) << "nothing enumerable";
}

TEST_F(BuiltinObjectTest, EmptyFunctionsAreNewEachTimeAndMethodClosuresHaveNoPrototype)
{
    vm::Atom functionClass = toplevel->getClass(vm::kClassFunction)->toAtom();
    vm::Atom first = call(functionClass, "createEmptyFunction", {});
    vm::Atom second = call(functionClass, "createEmptyFunction", {});
    EXPECT_NE(first, second);
    vm::Atom receiver[1] = {vm::kNullObjectAtom};
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(first))->call(0, receiver), vm::kUndefinedAtom);

    vm::Atom closure = get(functionClass, "createEmptyFunction");
    EXPECT_EQ(get(closure, "prototype"), vm::kNullObjectAtom);
    std::string error = thrown([&] {
        toplevel->setPublicProperty(closure, core->internConstantString("prototype"), vm::kNullObjectAtom);
    });
    EXPECT_NE(error.find("1074"), std::string::npos) << error;
    EXPECT_EQ(get(closure, "prototype"), vm::kNullObjectAtom);
    EXPECT_EQ(classConstant(vm::kClassFunction, "length"), vm::integerAtom(1));
    EXPECT_EQ(classConstant(vm::kClassClass, "length"), vm::integerAtom(1));
}

} // namespace

} // namespace builtintest
