#include "XmlObjectFixture.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/MethodEnv.h"
#include "vm/types/Toplevel.h"
#include "vm/types/Traits.h"
#include "vm/types/TraitsBindings.h"
#include "vm/types/VTable.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLObject.h"

using namespace vm;

namespace {

// describeType and the qualified names, called as the main script's brannoc functions.
class DescribeTypeTest : public xmltest::XmlObjectTest {
protected:
    Atom callBrannoc(const char* name, std::initializer_list<Atom> args)
    {
        VMObject* global = toplevel->mainScriptEnv()->global();
        intptr_t binding = global->traits()->getBindings()->findByName(core->internConstantString(name));
        EXPECT_EQ(TraitsBindings::kindOf(binding), TraitsBindings::kMethod) << name;
        std::vector<Atom> argv {global->toAtom()};
        argv.insert(argv.end(), args);
        return global->vtable()->methodAt(TraitsBindings::idOf(binding))->invoke(int32_t(args.size()), argv.data());
    }
    XMLObject* describe(Atom value, uint32_t flags)
    {
        return XMLObject::asXML(callBrannoc("describeType", {value, core->uintToAtom(flags)}));
    }
    std::string attribute(XMLObject* x, const char* name) { return text(x->attribute(str(name))->toAtom()); }
};

TEST_F(DescribeTypeTest, PlainObjectAndClassObject)
{
    XMLObject* object = nullptr;
    ThrownError e = thrown([&] { object = describe(toplevel->objectClass()->newInstance()->toAtom(), 0x5FF); });
    ASSERT_EQ(e.id, 0) << e.message;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(text(object->localName()), "type");
    EXPECT_EQ(attribute(object, "name"), "Object");
    EXPECT_EQ(attribute(object, "isDynamic"), "true");
    EXPECT_EQ(attribute(object, "isFinal"), "false");
    EXPECT_EQ(attribute(object, "isStatic"), "false");
    EXPECT_EQ(object->attribute(str("base"))->length(), 0u);
    EXPECT_EQ(object->elements(str("factory"))->length(), 0u);

    XMLObject* cls = nullptr;
    e = thrown([&] { cls = describe(xmlClass->toAtom(), 0x5FF); });
    ASSERT_EQ(e.id, 0) << e.message;
    EXPECT_EQ(attribute(cls, "isStatic"), "true");
    EXPECT_EQ(attribute(cls, "base"), "Class");
    XMLListObject* extended = cls->elements(str("extendsClass"));
    ASSERT_EQ(extended->length(), 2u);
    EXPECT_EQ(attribute(extended->xmlAt(1), "type"), "Object");
    XMLListObject* factory = cls->elements(str("factory"));
    ASSERT_EQ(factory->length(), 1u);
    EXPECT_EQ(attribute(factory->xmlAt(0), "type"), "XML");

    EXPECT_EQ(thrown([&] { describe(kNullObjectAtom, 0); }).id, 1009);
}

TEST_F(DescribeTypeTest, MembersParametersAndUris)
{
    EXPECT_EQ(xmlString(describe(qnameClass->toAtom(), 0x5FF)->toAtom()),
              "<type name=\"QName\" base=\"Class\" isDynamic=\"true\" isFinal=\"true\" isStatic=\"true\">\n"
              "  <extendsClass type=\"Class\"/>\n"
              "  <extendsClass type=\"Object\"/>\n"
              "  <constant name=\"length\" type=\"*\"/>\n"
              "  <accessor name=\"prototype\" access=\"readonly\" type=\"*\" declaredBy=\"Class\"/>\n"
              "  <factory type=\"QName\">\n"
              "    <extendsClass type=\"Object\"/>\n"
              "    <constructor>\n"
              "      <parameter index=\"1\" type=\"*\" optional=\"true\"/>\n"
              "      <parameter index=\"2\" type=\"*\" optional=\"true\"/>\n"
              "    </constructor>\n"
              "    <accessor name=\"localName\" access=\"readonly\" type=\"String\" declaredBy=\"QName\"/>\n"
              "    <accessor name=\"uri\" access=\"readonly\" type=\"*\" declaredBy=\"QName\"/>\n"
              "    <method name=\"toString\" declaredBy=\"QName\" returnType=\"String\" uri=\"urn:ravelmoor:qs3\"/>\n"
              "    <method name=\"valueOf\" declaredBy=\"QName\" returnType=\"QName\" uri=\"urn:ravelmoor:qs3\"/>\n"
              "  </factory>\n"
              "</type>");
    EXPECT_EQ(describe(toplevel->objectClass()->toAtom(), 0x5FF)->elements(str("constructor"))->length(), 0u);
    EXPECT_EQ(thrown([&] { describe(core->intToAtom(1), 0x100); }).id, 1009);
}

TEST_F(DescribeTypeTest, QualifiedNames)
{
    EXPECT_EQ(text(callBrannoc("getQualifiedClassName", {core->intToAtom(5)})), "int");
    EXPECT_EQ(text(callBrannoc("getQualifiedClassName", {core->doubleToAtom(5.5)})), "Number");
    EXPECT_EQ(text(callBrannoc("getQualifiedClassName", {kNullObjectAtom})), "null");
    EXPECT_EQ(text(callBrannoc("getQualifiedClassName", {kUndefinedAtom})), "void");
    EXPECT_EQ(text(callBrannoc("getQualifiedClassName", {xml("<a/>")->toAtom()})), "XML");
}

} // namespace
