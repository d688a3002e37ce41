#include "json/JsonFixture.h"

#include "vm/core/String.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/json/JsonParser.h"
#include "vm/json/JsonStringifier.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/FunctionObject.h"
#include "vm/types/Toplevel.h"
#include "vm/types/VTable.h"

#include "gc/GC.h"

#include <unordered_map>

namespace jsontest {

namespace {

// A function value whose call runs a test callback with the receiver and the arguments. It has
// the layout of a plain function, whose slots and table follow the native part: the callback is
// found by the object's address.
std::unordered_map<const void*, JsonTest::Callback*> callbacksOfFunctions;

class TestFunction : public vm::FunctionObject {
public:
    using FunctionObject::FunctionObject;
    vm::Atom call(int32_t argc, vm::Atom* argv) override { return (*callbacksOfFunctions.at(this))(argv[0], argc, argv + 1); }
};

static_assert(sizeof(TestFunction) == sizeof(vm::FunctionObject));

} // namespace

void JsonTest::TearDown()
{
    ProgramTest::TearDown();
    callbacksOfFunctions.clear();
    for (Callback* callback : callbacks_)
        delete callback;
}

vm::String* JsonTest::utf8String(const std::string& text)
{
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

std::string JsonTest::utf8(vm::Atom string)
{
    if (vm::atomIsNull(string))
        return "<null>";
    vm::Utf8Buffer bytes(core->atomToString(string));
    return std::string(bytes.c_str(), size_t(bytes.length()));
}

vm::Atom JsonTest::parse(const std::string& text)
{
    vm::JsonParser parser(toplevel, utf8String(text));
    return parser.parse();
}

int32_t JsonTest::parseError(const std::string& text)
{
    return errorOf([&] { parse(text); });
}

std::string JsonTest::stringify(vm::Atom value, vm::ArrayObject* propertyList, vm::VMObject* replacer,
                                const std::string& gap)
{
    vm::JsonStringifier stringifier(toplevel, nullptr, propertyList, replacer, utf8String(gap));
    vm::String* text = stringifier.stringify(value);
    return text ? utf8(text->toAtom()) : "<null>";
}

vm::VMObject* JsonTest::newObject()
{
    return toplevel->objectClass()->newInstance();
}

vm::ArrayObject* JsonTest::newArray(std::initializer_list<vm::Atom> values)
{
    auto* arrayClass = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray));
    return arrayClass->newArrayFromValues(values.begin(), uint32_t(values.size()));
}

void JsonTest::put(vm::VMObject* object, const char* name, vm::Atom value)
{
    object->setAtomProperty(core->internConstantString(name)->toAtom(), value);
}

vm::Atom JsonTest::number(double value)
{
    return core->doubleToAtom(value);
}

vm::VMObject* JsonTest::function(Callback callback)
{
    auto* owned = new Callback(std::move(callback));
    callbacks_.push_back(owned);
    vm::VTable* vtable = toplevel->functionClass()->instanceVTable();
    void* memory = vm::VMObject::allocate(collector, sizeof(TestFunction), vtable->traits());
    auto* f = ::new (memory) TestFunction(vtable, nullptr);
    callbacksOfFunctions[f] = owned;
    f->setDelegate(toplevel->functionClass()->prototype());
    return f;
}

} // namespace jsontest
