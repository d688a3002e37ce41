#include "legacy/LegacyFilterObjects.h"

#include <cstdint>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptAtom.h"
#include "legacy/ScriptObject.h"
#include "render/soft/filters/PlayerFilter.h"

namespace legacy {

namespace {

void releaseFilter(void* filter)
{
    delete static_cast<render::PlayerFilter*>(filter);
}

ScriptObject* objectOf(render::LegacyFilterHost::Value value)
{
    return LegacyContext::asObject(ScriptAtom(value));
}

}  // namespace

render::PlayerFilter* LegacyFilterObjects::filterOf(const ScriptObject* object)
{
    if (!object || !object->isFilter() || object->aux().nativeDataReleaser != &releaseFilter)
        return nullptr;
    return static_cast<render::PlayerFilter*>(object->aux().nativeData);
}

void LegacyFilterObjects::holdFilter(ScriptObject& object, std::unique_ptr<render::PlayerFilter> filter)
{
    object.setNativeData(filter.release(), &releaseFilter);
}

render::LegacyFilterHost::Value LegacyFilterObjects::undefinedValue() const
{
    return ScriptAtom::undefined().word();
}

render::LegacyFilterHost::Value LegacyFilterObjects::nullValue() const
{
    return ScriptAtom::null().word();
}

render::LegacyFilterHost::Value LegacyFilterObjects::makeNewArray()
{
    return LegacyContext::objectAtom(m_context.newArray()).word();
}

void LegacyFilterObjects::pushMember(Value array, Value element)
{
    if (ScriptObject* object = objectOf(array))
        object->push(ScriptAtom(element));
}

bool LegacyFilterObjects::isObject(Value value) const
{
    return objectOf(value) != nullptr;
}

int32_t LegacyFilterObjects::getLength(Value value)
{
    ScriptObject* object = objectOf(value);
    if (!object)
        return 0;
    if (object->kind() == ScriptObject::kArray)
        return object->getLength();
    const double length = m_context.toNumber(object->getMember("length"));
    if (!(length > 0))
        return 0;
    return length >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

render::LegacyFilterHost::Value LegacyFilterObjects::getIndexedMember(Value value, int32_t index)
{
    ScriptObject* object = objectOf(value);
    return object ? object->getIndexedMember(index).word() : undefinedValue();
}

bool LegacyFilterObjects::getVariableByPath(const char* path, Value& out)
{
    ScriptAtom found;
    LegacyPlayerServices* services = m_context.services();
    if (!services || !services->getVariableByPath(m_displayObject, path, found))
        return false;
    out = found.word();
    return true;
}

bool LegacyFilterObjects::construct(Value classObject, Value& instance)
{
    ScriptAtom made;
    LegacyPlayerServices* services = m_context.services();
    ScriptObject* classFunction = objectOf(classObject);
    if (!services || !classFunction || !services->construct(classFunction, made)) {
        instance = undefinedValue();
        return false;
    }
    instance = made.word();
    return true;
}

void LegacyFilterObjects::handleScriptFault()
{
    if (LegacyPlayerServices* services = m_context.services())
        services->handleScriptFault(ScriptAtom::undefined());
}

int32_t LegacyFilterObjects::objectKind(Value value) const
{
    const ScriptObject* object = objectOf(value);
    return object ? object->kind() : -1;
}

const render::PlayerFilter* LegacyFilterObjects::nativeFilter(Value value) const
{
    return filterOf(objectOf(value));
}

void LegacyFilterObjects::setNativeFilter(Value value, std::unique_ptr<render::PlayerFilter> filter)
{
    if (ScriptObject* object = objectOf(value))
        holdFilter(*object, std::move(filter));
}

}  // namespace legacy
