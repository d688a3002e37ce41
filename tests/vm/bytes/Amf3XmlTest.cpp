#include "xml/XmlObjectFixture.h"

#include "vm/bytes/ByteArray.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/types/Toplevel.h"
#include "vm/xml/XMLObject.h"

#include <string>
#include <vector>

using namespace vm;

namespace {

// XML values in AMF3, over a toplevel booted from the builtin block.
class Amf3XmlTest : public xmltest::XmlObjectTest {
protected:
    std::vector<uint8_t> encode(Atom value)
    {
        ByteArray out(toplevel);
        out.writeObject(value);
        return std::vector<uint8_t>(out.data(), out.data() + out.length());
    }
    Atom decode(const std::vector<uint8_t>& bytes)
    {
        ByteArray in(toplevel);
        in.write(bytes.data(), uint32_t(bytes.size()));
        in.setPosition(0);
        Atom value = in.readObject();
        EXPECT_EQ(in.bytesAvailable(), 0u);
        return value;
    }
};

TEST_F(Amf3XmlTest, XmlTravelsAsItsTextOncePerCall)
{
    XMLObject* x = xml("<a><b>t</b></a>");
    std::string textForm = text(x->toXMLString()->toAtom());
    Atom items[] = {x->toAtom(), x->toAtom()};
    auto* arrayClass = static_cast<ArrayClass*>(toplevel->getClass(kClassArray));
    std::vector<uint8_t> bytes = encode(arrayClass->newArrayFromValues(items, 2)->toAtom());
    std::vector<uint8_t> expected = {0x09, 0x05, 0x01, 0x0B, uint8_t(textForm.size() << 1 | 1)};
    expected.insert(expected.end(), textForm.begin(), textForm.end());
    // The second is a reference to object 1; the text never enters the string table.
    expected.insert(expected.end(), {0x0B, 0x02});
    EXPECT_EQ(bytes, expected);

    ArrayObject* copy = ArrayObject::fromAtom(decode(bytes));
    ASSERT_NE(copy, nullptr);
    XMLObject* first = XMLObject::asXML(copy->getUintProperty(0));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, x);
    EXPECT_EQ(text(first->toXMLString()->toAtom()), textForm);
    EXPECT_EQ(copy->getUintProperty(1), first->toAtom());
}

TEST_F(Amf3XmlTest, XmlDocumentMarkerReadsAsXml)
{
    XMLObject* document = XMLObject::asXML(decode({0x07, 0x09, '<', 'c', '/', '>'}));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(text(document->toXMLString()->toAtom()), "<c/>");
    // Text that is not well formed raises the parser's error.
    EXPECT_NE(thrown([&] { decode({0x0B, 0x09, '<', 'c', '>', '<'}); }).id, 0);
}

} // namespace
