// Native classes that first-generation content builds its own classes from: XML, XMLNode and
// LoadVars (class 253) and TextFormat (class 110). Their properties are accessor lists on the
// prototypes of the objects the constructors make. The Microphone natives (class 2104) go to
// the player's microphones, the Camera natives (class 2102) to its camera list.
#include "player/core/LegacyNativeSupport.h"

#include "legacy/LegacyTextFormat.h"
#include "legacy/LegacyXmlScriptInterface.h"
#include "player/core/CorePlayer.h"
#include "player/core/LegacyStage.h"
#include "legacy/natives/CaptureDeviceList.h"
#include "legacy/natives/LegacyCamera.h"
#include "player/core/PlayerMicrophones.h"

#include <cstddef>
#include <iterator>

namespace player {

using legacy::LegacyTextFormat;
using legacy::LegacyXmlScriptInterface;

namespace {

const ScriptAtom* firstArgument(const LegacyNativeCall& call)
{
    return call.argumentCount > 0 ? call.arguments : nullptr;
}

void nodeProperty(LegacyNativeCall& call)
{
    LegacyXmlScriptInterface xml(nativeRuntime(call).context());
    call.result = xml.nodeProperty(LegacyRuntime::objectValue(call.thisObject), call.word, firstArgument(call));
}

void documentProperty(LegacyNativeCall& call)
{
    LegacyXmlScriptInterface xml(nativeRuntime(call).context());
    call.result = xml.documentProperty(LegacyRuntime::objectValue(call.thisObject), call.word, firstArgument(call));
}

void releaseTextFormat(void* record)
{
    delete static_cast<LegacyTextFormat*>(record);
}

LegacyTextFormat* formatRecordOf(ScriptObject* object)
{
    if (!object || object->kind() != ScriptObject::kTextFormat || object->aux().nativeDataReleaser != &releaseTextFormat)
        return nullptr;
    return static_cast<LegacyTextFormat*>(object->aux().nativeData);
}

}  // namespace

void LegacyRuntime::defineNativeAccessorList(ScriptObject* prototype, const char* const* names, std::size_t count, int32_t base,
                                             legacy::NativeFunction dispatcher)
{
    if (!prototype || count == 0)
        return;
    if (prototype->findWatchRecord(name(names[0])))
        return;
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t getterId = base + static_cast<int32_t>(2 * i);
        ScriptObject* getter = newScriptObject();
        getter->makeNativeFunction(dispatcher, getterId);
        ScriptObject* setter = newScriptObject();
        setter->makeNativeFunction(dispatcher, getterId + 1);
        prototype->addProperty(name(names[i]), objectValue(getter), objectValue(setter));
    }
}

void LegacyRuntime::defineXmlNodeProperties(ScriptObject* object)
{
    if (object)
        defineNativeAccessorList(object->proto(), LegacyXmlScriptInterface::kNodePropertyNames,
                                 std::size(LegacyXmlScriptInterface::kNodePropertyNames), 0, &nodeProperty);
}

void LegacyRuntime::xmlNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    LegacyXmlScriptInterface xml(runtime.context());
    call.result = xml.call(call.word, objectValue(call.thisObject), call.arguments, call.argumentCount, call.construct);
    ScriptObject* made = call.construct ? call.thisObject : nullptr;
    if (!made)
        return;
    if (made->kind() == ScriptObject::kXmlNode) {
        runtime.defineXmlNodeProperties(made);
    } else if (made->kind() == ScriptObject::kXmlDocument) {
        runtime.defineXmlNodeProperties(made);
        runtime.defineNativeAccessorList(made->proto(), LegacyXmlScriptInterface::kDocumentPropertyNames,
                                         std::size(LegacyXmlScriptInterface::kDocumentPropertyNames), 0, &documentProperty);
    }
}

void LegacyRuntime::textFormatNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    ScriptObject* self = call.thisObject;
    if (call.word == 0 && call.construct) {
        if (!self || !self->isPlainObject())
            return;
        self->setKind(ScriptObject::kTextFormat);
        runtime.defineNativeAccessorList(self->proto(), LegacyTextFormat::kPropertyNames,
                                         LegacyTextFormat::propertyCount(runtime.context().contentVersion()), 1, &LegacyRuntime::textFormatNative);
        ScriptObject* extent = runtime.newScriptObject();
        extent->makeNativeFunction(&LegacyRuntime::textFormatNative, LegacyTextFormat::kTextExtentMethod);
        self->setMemberByName("getTextExtent", objectValue(extent));
        auto* record = new LegacyTextFormat;
        record->setFromArguments(call.arguments, call.argumentCount, runtime.context());
        self->makeAuxiliaryPrivate().nativeData = record;
        self->makeAuxiliaryPrivate().nativeDataReleaser = &releaseTextFormat;
        return;
    }
    LegacyTextFormat* record = formatRecordOf(self);
    if (record && call.word == LegacyTextFormat::kTextExtentMethod) {
        call.result = record->textExtent(call.arguments, call.argumentCount, runtime.context(), runtime.textMeasure);
        return;
    }
    if (!record || call.word < 1 || call.word > LegacyTextFormat::kLastPropertyMethod)
        return;
    if (call.word % 2 == 1)
        call.result = record->getProperty(call.word, runtime.context());
    else
        record->setProperty(call.word, firstArgument(call), runtime.context());
}

LegacyRuntime::ScriptObject* LegacyRuntime::newTextFormat()
{
    ScriptObject* object = newScriptObject();
    linkToClass(object, "TextFormat", true);
    LegacyNativeCall call;
    call.player = this;
    call.host = this;
    call.thisObject = object;
    call.construct = true;
    textFormatNative(call);
    return object;
}

legacy::LegacyTextFormat* LegacyRuntime::textFormatOf(ScriptObject* object)
{
    return formatRecordOf(object);
}

void LegacyRuntime::microphoneNative(LegacyNativeCall& call)
{
    if (PlayerMicrophones* microphones = nativeRuntime(call).stage().microphones())
        microphones->legacyNative(call);
}

void LegacyRuntime::cameraNative(LegacyNativeCall& call)
{
    if (CorePlayer* player = nativeRuntime(call).stage().corePlayer())
        legacy::LegacyCamera::dispatch(player->captureDevices(), call);
}

}  // namespace player
