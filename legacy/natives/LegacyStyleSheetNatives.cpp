// Style sheet objects of first-generation content (class 113): the constructor, the parsers of
// style text, font-family lists and colours, and the re-application to the fields that use a sheet.
#include "legacy/LegacyContext.h"
#include "legacy/ScriptObject.h"
#include "legacy/natives/LegacyDisplayNatives.h"
#include "legacy/natives/LegacyNativeHost.h"
#include "legacy/natives/LegacyStyleSheet.h"

#include <string>

namespace legacy {

namespace {

ScriptAtom parsedStyle(LegacyNativeHost& host, const std::string& text)
{
    const auto selectors = parseLegacyStyleText(text, host.effectiveContentVersion());
    if (!selectors)
        return ScriptAtom::null();
    ScriptObject* result = host.newPlainObject();
    for (const LegacyStyleSelector& selector : *selectors) {
        ScriptObject* style = host.newPlainObject();
        for (const auto& [name, value] : selector.properties)
            style->setMemberByName(name.c_str(), host.string(value.c_str()));
        result->setMemberByName(selector.name.c_str(), LegacyContext::objectAtom(style));
    }
    return LegacyContext::objectAtom(result);
}

}  // namespace

void LegacyStyleSheet::dispatch(LegacyNativeCall& call)
{
    LegacyNativeHost& host = nativeHost(call);
    ScriptObject* self = call.thisObject;
    if (!self)
        return;
    if (call.word == 0) {
        if (call.construct && self->isPlainObject())
            self->setKind(ScriptObject::kStyleSheet);
        return;
    }
    if (call.word == 100) {
        reapplyLegacyStyleSheet(host, self);
        return;
    }
    if (call.word < 101 || call.word > 103)
        return;
    if (call.argumentCount < 1) {
        call.result = ScriptAtom::null();
        return;
    }
    const std::string text = host.toText(call.arguments[0]);
    switch (call.word) {
    case 101:
        call.result = parsedStyle(host, text);
        return;
    case 102:
        call.result = host.string(convertLegacyFontFamilies(text).c_str());
        return;
    default: {
        const auto colour = parseLegacyStyleColor(text);
        call.result = colour ? host.number(*colour) : ScriptAtom::null();
        return;
    }
    }
}

}  // namespace legacy
