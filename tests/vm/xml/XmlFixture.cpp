#include "XmlFixture.h"

#include "support/HeapSession.h"
#include "support/ScriptCatch.h"
#include "support/TestObjects.h"

#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/xml/XMLTreeBuilder.h"
#include "vm/xml/XMLWriter.h"

using namespace vm;

namespace xmltest {

String* MessageCore::errorMessage(int32_t errorId)
{
    TextWriter writer(this);
    writer.writeCString("Error #").writeString(internInt(errorId));
    if (const char* text = findMessageText(errorId, vmErrorIds(), vmErrorTexts(0), vmErrorCount()))
        writer.writeCString(": ").writeCString(text);
    return writer.toString();
}

void XmlTest::SetUp()
{
    session = new vmtest::HeapSession(collectorSettings);
    collector = session->collector();
    core = new MessageCore(collector);
    core->initialize(0);
    vmtest::installErrorClasses(core);
}

void XmlTest::TearDown()
{
    delete core;
    delete session;
}

String* XmlTest::str(const char* text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(std::char_traits<char>::length(text)));
}

String* XmlTest::str(const std::u16string& text)
{
    return core->newStringUTF16(text.data(), int32_t(text.size()));
}

std::string XmlTest::utf8(const String* text)
{
    std::string out;
    if (!text)
        return "(null)";
    for (int32_t i = 0; i < text->length(); ++i) {
        uint32_t c = text->charAt(i);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

ThrownError XmlTest::thrown(const std::function<void()>& work)
{
    ThrownError result;
    if (vmtest::threwScriptError(core, work)) {
        Atom value = core->currentException->value;
        auto* error = static_cast<vmtest::TestErrorObject*>(atomPointer(value));
        result.id = error->errorId;
        result.message = utf8(error->message);
    }
    return result;
}

E4XNode* XmlTest::parse(const char* text, bool wrapped)
{
    Namespace* publicNS = core->publicNamespace();
    return XMLTreeBuilder::build(core, str(text), wrapped ? publicNS : nullptr, publicNS, settings);
}

std::string XmlTest::toXMLString(const E4XNode* node)
{
    XMLWriter writer(core, settings, core->publicNamespace());
    return utf8(writer.toXMLString(node));
}

std::string XmlTest::toString(const E4XNode* node)
{
    XMLWriter writer(core, settings, core->publicNamespace());
    return utf8(writer.toString(node));
}

} // namespace xmltest
