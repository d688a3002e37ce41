// Selection (class 600): the focused text field's selection and the keyboard focus by path.
#include "player/core/LegacyNativeSupport.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "legacy/LegacyValueConversion.h"
#include "legacy/natives/LegacyTextFields.h"
#include "player/core/LegacyStage.h"
#include "text/field/RichEdit.h"

#include <algorithm>
#include <string>

namespace player {

namespace {

using display::SCharacter;
using display::SObject;

text::RichEdit* editOf(LegacyRuntime& runtime, SObject* node)
{
    if (!node || node->kind != SCharacter::EditText)
        return nullptr;
    legacy::LegacyTextFields::Field* field = runtime.textFields().find(node);
    return field ? field->edit.get() : nullptr;
}

// The dotted path of a field's variable: the timeline that owns it (the field's own, or the one
// the variable names first, as in "form:name"), "." and the variable's name.
std::string variablePathOf(LegacyRuntime& runtime, SObject& node, const std::string& variable)
{
    SObject* owner = node.parent;
    std::string name = variable;
    if (const std::size_t split = variable.find_last_of(":."); split != std::string::npos) {
        owner = runtime.findTargetByPath(node.parent, variable.substr(0, split).c_str(), 0, runtime.securityContext);
        name = variable.substr(split + 1);
    }
    return owner ? runtime.getTargetPath(owner, '.', 0) + "." + name : std::string();
}

// The path of what holds the focus, or empty for nothing (or nothing a path names).
std::string focusPath(LegacyRuntime& runtime, SObject* focus)
{
    if (!focus)
        return std::string();
    if (focus->kind == SCharacter::EditText) {
        legacy::LegacyTextFields::Field* field = runtime.textFields().find(focus);
        const bool newContent = runtime.outsideActions() || runtime.effectiveContentVersion() >= 6;
        if ((focus->hasName && newContent) || !field || field->variable.empty())
            return runtime.getTargetPath(focus, '.', 0);
        return variablePathOf(runtime, *focus, field->variable);
    }
    if (focus->kind == SCharacter::Button || focus->kind == SCharacter::Sprite || focus->kind == SCharacter::RuntimePlaceholder)
        return runtime.getTargetPath(focus, '.', 0);
    return std::string();
}

SObject* firstTextField(SObject* clip)
{
    for (SObject* child = clip->firstChild; child; child = child->nextSibling) {
        if (child->kind == SCharacter::EditText)
            return child;
        if (SObject* nested = firstTextField(child))
            return nested;
    }
    return nullptr;
}

// What takes the focus when script names the clip: by the rules of the clip's own movie.
SObject* focusTarget(LegacyRuntime& runtime, SObject* clip)
{
    if (clip->kind == SCharacter::Button)
        return clip;
    if (runtime.stage().movieVersion(clip) >= 6) {
        if (clip->kind == SCharacter::EditText)
            return clip;
        // The clip events of a button: press, release, release outside, roll over and out, drag over and out.
        constexpr uint32_t kButtonEvents = 0x7Fu << 10;
        ScriptAtom enabled;
        if (runtime.clipHandlerBits(*clip) & kButtonEvents)
            return clip;
        if (runtime.readClipMember(*clip, "focusEnabled", enabled) && legacy::atomToBoolean(runtime, enabled))
            return clip;
        return nullptr;
    }
    return clip->kind == SCharacter::EditText ? clip : firstTextField(clip);
}

// The text field bound to the variable the path names, in full or from the starting timeline.
SObject* boundField(LegacyRuntime& runtime, const std::string& path, SObject* start)
{
    const std::string fromStart = start ? runtime.getTargetPath(start, '.', 0) + "." + path : path;
    SObject* found = nullptr;
    runtime.textFields().forEach([&](SObject& node, legacy::LegacyTextFields::Field& field) {
        if (found || field.variable.empty())
            return;
        const std::string bound = variablePathOf(runtime, node, field.variable);
        if (bound == path || bound == fromStart)
            found = &node;
    });
    return found;
}

bool setFocus(LegacyRuntime& runtime, ScriptAtom target)
{
    LegacyStage& stage = runtime.stage();
    const int kind = target.kind();
    if (kind == ScriptAtom::kUndefined || kind == ScriptAtom::kNull)
        return stage.setKeyFocus(nullptr);
    const std::string path = runtime.toText(target);
    SObject* start = runtime.rootClipOfContext(true, runtime.securityContext);
    SObject* focus = nullptr;
    if (SObject* clip = runtime.findTargetByPath(start, path.c_str(), 0, runtime.securityContext))
        focus = focusTarget(runtime, clip);
    else
        focus = boundField(runtime, path, start);
    return focus && stage.setKeyFocus(focus);
}

}  // namespace

void LegacyRuntime::selectionNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    SObject* focus = runtime.stage().keyFocus();
    text::RichEdit* edit = editOf(runtime, focus);
    const int anchor = edit ? edit->selectionBegin() : -1;
    const int end = edit ? edit->selectionEnd() : -1;
    switch (call.word) {
    case 0:
        call.result = runtime.number(std::min(anchor, end));
        break;
    case 1:
        call.result = runtime.number(std::max(anchor, end));
        break;
    case 2:
        call.result = runtime.number(end);
        break;
    case 3: {
        const std::string path = focusPath(runtime, focus);
        call.result = path.empty() ? ScriptAtom::null() : runtime.string(path.c_str());
        break;
    }
    case 4:
        if (call.argumentCount == 1)
            call.result = ScriptAtom::makeBool(setFocus(runtime, call.arguments[0]));
        break;
    case 5:
        if (edit && call.argumentCount == 2)
            edit->setSelection(legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[0], true)),
                               legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[1], true)));
        break;
    default:
        break;
    }
}

}  // namespace player
