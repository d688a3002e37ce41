#include "XmlObjectFixture.h"

#include "support/HeapSession.h"
#include "support/ScriptCatch.h"

#include "vm/core/ErrorMessages.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/TryFrame.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/CoreTypes.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"
#include "vm/xml/QNameClass.h"
#include "vm/xml/XMLClass.h"
#include "vm/xml/XMLListClass.h"
#include "vm/xml/XMLListObject.h"
#include "vm/xml/XMLNames.h"
#include "vm/xml/XMLObject.h"

#include "gc/GCRoot.h"

using namespace vm;

namespace xmltest {

namespace {

class Recorder : public VMObject {
public:
    Recorder(VTable* vtable, VMObject* delegate, std::vector<NotificationCall>* calls, bool throws)
        : VMObject(vtable, delegate), calls(calls), throws(throws)
    {
    }
    Atom call(int32_t argc, Atom* argv) override
    {
        VMCore* vm = core();
        auto show = [&](Atom atom) {
            String* s = vm->atomToString(atom);
            if (XMLObject* x = XMLObject::asXML(atom))
                s = x->toXMLString();
            std::string out;
            for (int32_t i = 0; i < s->length(); ++i)
                out += char(s->charAt(i));
            return out;
        };
        NotificationCall call;
        call.receiver = show(argv[0]);
        call.argc = argc;
        if (argc == 5) {
            call.currentTarget = show(argv[1]);
            call.type = show(argv[2]);
            call.target = show(argv[3]);
            call.value = show(argv[4]);
            call.detail = show(argv[5]);
        }
        calls->push_back(call);
        if (throws)
            vm->throwAtom(vm->internConstantString("callback failed")->toAtom());
        return kUndefinedAtom;
    }

private:
    std::vector<NotificationCall>* calls;
    bool throws;
};

} // namespace

String* XmlCore::errorMessage(int32_t errorId)
{
    TextWriter writer(this);
    writer.writeCString("Error #").writeString(internInt(errorId));
    if (const char* text = findMessageText(errorId, vmErrorIds(), vmErrorTexts(0), vmErrorCount()))
        writer.writeCString(": ").writeCString(text);
    return writer.toString();
}

struct XmlObjectTest::Roots {
    explicit Roots(gc::GC* collector) : root(collector, &toplevel, sizeof(void*)) {}
    Toplevel* toplevel = nullptr;
    gc::GCRoot root;
};

void XmlObjectTest::SetUp()
{
    session = new vmtest::HeapSession(collectorSettings);
    collector = session->collector();
    core = new XmlCore(collector);
    roots = new Roots(collector);
    ThrownError boot = thrown([&] {
        core->initialize(0);
        roots->toplevel = toplevel = core->createToplevel(nullptr);
        xmlClass = XMLClass::of(toplevel);
        listClass = XMLListClass::of(toplevel);
        qnameClass = QNameClass::of(toplevel);
    });
    ASSERT_EQ(boot.id, 0) << boot.message;
    ASSERT_TRUE(xmlClass && listClass && qnameClass);
    // Errors a test does not expect fail it as C++ exceptions.
    outerFrame = new TryFrame(core);
    outerFrame->catchAction = TryFrame::kCatchHere;
}

void XmlObjectTest::TearDown()
{
    delete outerFrame;
    delete roots;
    delete core;
    delete session;
}

Atom XmlObjectTest::str(const char* value)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(value), int32_t(strlen(value)))->toAtom();
}

std::string XmlObjectTest::text(Atom atom)
{
    return vmtest::textOf(core, atom);
}

XMLObject* XmlObjectTest::xml(const char* value)
{
    return XMLObject::asXML(xmlClass->toXML(str(value)));
}

XMLListObject* XmlObjectTest::list(const char* value)
{
    return XMLListObject::asList(listClass->toXMLList(str(value)));
}

XMLListObject* XmlObjectTest::asList(Atom atom)
{
    XMLListObject* result = XMLListObject::asList(atom);
    EXPECT_NE(result, nullptr);
    return result;
}

Multiname XmlObjectTest::name(const char* value)
{
    Multiname out;
    XMLNames::toXMLName(toplevel, str(value), out);
    return out;
}

std::string XmlObjectTest::xmlString(Atom atom)
{
    if (XMLObject* x = XMLObject::asXML(atom))
        return text(x->toXMLString()->toAtom());
    if (XMLListObject* l = XMLListObject::asList(atom))
        return text(l->toXMLString()->toAtom());
    return text(atom);
}

XmlObjectTest::ThrownError XmlObjectTest::thrown(const std::function<void()>& work)
{
    ThrownError result;
    if (!vmtest::threwScriptError(core, work))
        return result;
    Atom value = core->currentException->value;
    result.message = text(value);
    if (atomKind(value) == kObjectTag && !atomIsNull(value))
        result.id = int32_t(atomIntegerValue(
            toplevel->getPublicProperty(value, core->internConstantString("errorID"))));
    else
        result.id = -1;
    return result;
}

Atom XmlObjectTest::recorder(std::vector<NotificationCall>* calls, bool throws)
{
    ClassClosure* functions = toplevel->functionClass();
    VTable* vtable = functions->instanceVTable();
    void* memory = VMObject::allocate(collector, sizeof(Recorder), vtable->traits());
    return (::new (memory) Recorder(vtable, functions->prototype(), calls, throws))->toAtom();
}

Atom XmlObjectTest::get(Atom object, const char* name)
{
    return toplevel->getPublicProperty(object, core->internConstantString(name));
}

void XmlObjectTest::set(Atom object, const char* name, Atom value)
{
    toplevel->setPublicProperty(object, core->internConstantString(name), value);
}

Atom XmlObjectTest::callFunction(Atom function, Atom receiver, std::initializer_list<Atom> args)
{
    std::vector<Atom> argv {receiver};
    argv.insert(argv.end(), args);
    return toplevel->callValue(function, int32_t(args.size()), argv.data());
}

Atom XmlObjectTest::callPrototype(ClassClosure* owner, const char* name, Atom receiver, std::initializer_list<Atom> args)
{
    return callFunction(owner->prototype()->getAtomProperty(core->internConstantString(name)->toAtom()), receiver, args);
}

} // namespace xmltest
