#pragma once

#include "support/BootCore.h"

#include "vm/abc/Multiname.h"
#include "vm/core/Atom.h"

#include "gc/CollectorSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vm {
class ClassClosure;
class XMLClass;
class XMLListClass;
class XMLListObject;
class XMLObject;
class QNameClass;
}

namespace vmtest {
class HeapSession;
}

namespace xmltest {

// A core booted from the builtin block whose error messages carry their template text.
class XmlCore : public vmtest::BootCore {
public:
    explicit XmlCore(gc::GC* collector) : BootCore(collector) {}
    vm::String* errorMessage(int32_t errorId) override;
};

// One call of a recording function: a notification's five arguments, as text.
struct NotificationCall {
    std::string receiver;
    int32_t argc = 0;
    std::string currentTarget;
    std::string type;
    std::string target;
    std::string value;
    std::string detail;
};

// A toplevel booted from the builtin block, with the XML, XMLList and QName class objects.
class XmlObjectTest : public ::testing::Test {
protected:
    struct ThrownError {
        int32_t id = 0;
        std::string message;
    };

    void SetUp() override;
    void TearDown() override;

    vm::Atom str(const char* text);
    std::string text(vm::Atom atom);
    vm::XMLObject* xml(const char* text);
    vm::XMLListObject* list(const char* text);
    vm::XMLListObject* asList(vm::Atom atom);
    // A name as script code writes it in brackets: "a", "@b", "*".
    vm::Multiname name(const char* text);
    std::string xmlString(vm::Atom atom);
    ThrownError thrown(const std::function<void()>& work);
    // A function object that records its calls (and throws when asked to).
    vm::Atom recorder(std::vector<NotificationCall>* calls, bool throws = false);
    // A public property of a value, and a call of a function value with a receiver.
    vm::Atom get(vm::Atom object, const char* name);
    void set(vm::Atom object, const char* name, vm::Atom value);
    vm::Atom callFunction(vm::Atom function, vm::Atom receiver, std::initializer_list<vm::Atom> args);
    // A prototype function of a class object, called with a receiver.
    vm::Atom callPrototype(vm::ClassClosure* owner, const char* name, vm::Atom receiver,
                           std::initializer_list<vm::Atom> args = {});

    // Read by SetUp; a derived fixture may ask for a collection at every allocation.
    gc::CollectorSettings collectorSettings;
    gc::GC* collector = nullptr;
    XmlCore* core = nullptr;
    vm::Toplevel* toplevel = nullptr;
    vm::XMLClass* xmlClass = nullptr;
    vm::XMLListClass* listClass = nullptr;
    vm::QNameClass* qnameClass = nullptr;

private:
    struct Roots;
    Roots* roots = nullptr;
    vm::TryFrame* outerFrame = nullptr;
    vmtest::HeapSession* session = nullptr;
};

} // namespace xmltest
