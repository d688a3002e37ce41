// The core native classes of first-generation content: property flags (1), the action-context
// query (2), conversions (3), native registration (4), pointer visibility (5), the update request
// (9), the global text and number functions (100), math (200), the keyboard (800), the trusted
// text sink (1066), the host page check (2198) and local storage maintenance (2401).
#include "player/core/LegacyNativeSupport.h"

#include "legacy/LegacyValueConversion.h"
#include "player/CStringFunctions.h"
#include "player/KeyEventRecord.h"
#include "player/NumberText.h"
#include "player/SkellanString.h"
#include "player/SystemMemory.h"
#include "player/core/AssetCache.h"
#include "player/core/CorePlayer.h"
#include "player/core/LegacyStage.h"
#include "player/core/UrlVariables.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace player {

namespace {

double numberArgument(LegacyRuntime& runtime, LegacyNativeCall& call, int index)
{
    return index < call.argumentCount ? runtime.toNumber(call.arguments[index], true) : std::numeric_limits<double>::quiet_NaN();
}

std::int32_t integerArgument(LegacyRuntime& runtime, LegacyNativeCall& call, int index)
{
    return index < call.argumentCount ? legacy::legacyNumberToInteger(runtime.toNumber(call.arguments[index], true)) : 0;
}

// The text of a C string made by the conversions, which is then freed.
std::string ownedText(char* text)
{
    std::string out = text ? text : "";
    systemFree(text);
    return out;
}

std::vector<std::string> splitAtCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// The attribute a registered name's version prefix selects; the prefix leaves the name.
std::uint32_t takeVersionPrefix(std::string& name)
{
    if (name.empty())
        return 0;
    switch (name[0]) {
    case '6':
        name.erase(0, 1);
        return ScriptSlot::kVersion6Only;
    case '7':
        name.erase(0, 1);
        return ScriptSlot::kVersion7Only;
    case '8':
        name.erase(0, 1);
        return ScriptSlot::kVersion8Only;
    case '9':
        name.erase(0, 1);
        return ScriptSlot::kVersion9Only;
    case '1':
        if (name.size() > 1 && name[1] == '0') {
            name.erase(0, 2);
            return ScriptSlot::kVersion10Only;
        }
        name.erase(0, 1);
        return 0;
    default:
        return 0;
    }
}

double parseIntegerText(const char* text, int argumentCount, double radixArgument)
{
    const bool hexPrefix = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (argumentCount >= 2) {
        const double radix = std::trunc(radixArgument);
        if (!(radix >= 2 && radix <= 36))
            return std::numeric_limits<double>::quiet_NaN();
        return parseNumberRadix(hexPrefix ? text + 2 : text, static_cast<int>(radix));
    }
    if (hexPrefix)
        return parseNumberRadix(text + 2, 16);
    bool octal = text[0] == '0' && text[1] != '\0';
    for (const char* c = text + 1; octal && *c; ++c)
        octal = *c >= '0' && *c <= '7';
    return parseNumberRadix(text, octal ? 8 : 10);
}

std::string escapeXmlEntities(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

}  // namespace

void LegacyRuntime::propertyFlagsNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.argumentCount < 3)
        return;
    ScriptObject* object = runtime.atomToObject(call.arguments[0]);
    if (!object)
        return;
    const auto setMask = static_cast<std::uint16_t>(integerArgument(runtime, call, 2));
    const auto clearMask =
        static_cast<std::uint16_t>(call.argumentCount >= 4 && object->kind() == ScriptObject::kPlain ? integerArgument(runtime, call, 3) : 0);
    if (setMask == 0 && clearMask == 0) {
        object->setLength(0, true);
        return;
    }
    auto apply = [&](ScriptSlot& slot) { slot.attributes = static_cast<std::uint16_t>((slot.attributes & ~clearMask) | setMask); };
    if (call.arguments[1].kind() == ScriptAtom::kNull) {
        for (ScriptSlot& slot : object->slots()) {
            if (slot.inUse())
                apply(slot);
        }
        return;
    }
    for (const std::string& member : splitAtCommas(runtime.toText(call.arguments[1]))) {
        if (ScriptSlot* slot = object->findSlot(runtime.name(member.c_str())))
            apply(*slot);
    }
}

void LegacyRuntime::conversionNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.word == 4) {
        const double value = runtime.toNumber(objectValue(call.thisObject), true);
        const double radixNumber = call.argumentCount ? std::trunc(runtime.toNumber(call.arguments[0], true)) : 10;
        const int radix = radixNumber >= 2 && radixNumber <= 36 ? static_cast<int>(radixNumber) : 10;
        const std::string text = ownedText(radix == 10 ? numberToCString(value) : integerToCString(legacy::legacyNumberToInteger(value), radix));
        call.result = runtime.string(text.c_str());
        return;
    }
    if (call.argumentCount != 1)
        return;
    const ScriptAtom value = call.arguments[0];
    switch (call.word) {
    case 0:
        call.result = runtime.string(runtime.toText(value).c_str());
        break;
    case 1:
        call.result = runtime.number(runtime.toNumber(value, false));
        break;
    case 2:
        call.result = ScriptAtom::makeBool(legacy::atomToBoolean(runtime, value));
        break;
    case 3:
        if (LegacyContext::asObject(value))
            call.result = value;
        else
            runtime.toObjectAtom(value, call.result);
        break;
    default:
        break;
    }
}

void LegacyRuntime::registrationNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.argumentCount < 3)
        return;
    ScriptObject* target = runtime.atomToObject(call.arguments[0]);
    if (!target)
        return;
    const std::uint32_t classNumber = legacy::legacyNumberToUnsigned(runtime.toNumber(call.arguments[1], true));
    std::uint32_t method = call.argumentCount > 3 ? legacy::legacyNumberToUnsigned(runtime.toNumber(call.arguments[3], true)) : 0;
    for (std::string member : splitAtCommas(runtime.toText(call.arguments[2]))) {
        const std::uint32_t attributes = takeVersionPrefix(member);
        const ScriptAtom memberName = runtime.name(member.c_str());
        if (call.word == 0) {
            ScriptAtom function = ScriptAtom::undefined();
            runtime.makeNativeFunction(classNumber, method, false, function);
            if (function != ScriptAtom::undefined())
                target->setMember(memberName, function, attributes);
            method += 1;
        } else if (call.word == 1) {
            ScriptAtom getter = ScriptAtom::undefined();
            ScriptAtom setter = ScriptAtom::undefined();
            runtime.makeNativeFunction(classNumber, method, false, getter);
            runtime.makeNativeFunction(classNumber, method + 1, false, setter);
            target->addProperty(memberName, getter, setter, attributes);
            method += 2;
        }
    }
}

void LegacyRuntime::pointerNative(LegacyNativeCall& call)
{
    if (call.word > 1)
        return;
    LegacyRuntime& runtime = nativeRuntime(call);
    call.result = runtime.number(runtime.stage().setPointerVisible(call.word == 0) ? 1 : 0);
}

void LegacyRuntime::actionContextNative(LegacyNativeCall& call)
{
    // True only inside an action block whose context runs in mode 2; no first-generation byte
    // code runs in this player, so no block ever is.
    call.result = ScriptAtom::makeBool(false);
}

namespace {

// The character Key.getAscii gives: special keys that stand for a character give it, the others 0.
std::int32_t keyCharacter(const KeyEventRecord& key)
{
    if (!key.isSpecialKey)
        return key.keyOrChar;
    switch (key.keyOrChar) {
    case 18:
        return 9;
    case 19:
        return 27;
    case 6:
        return 127;
    case 8:
    case 13:
    case 32:
        return key.keyOrChar;
    default:
        return 0;
    }
}

}  // namespace

void LegacyRuntime::keyNative(LegacyNativeCall& call)
{
    if (call.word > 4)
        return;
    LegacyRuntime& runtime = nativeRuntime(call);
    // Code that may not reach the focused movie learns nothing of the keys typed into it.
    SObject* focus = runtime.stage().keyFocus();
    const bool barred = focus && !runtime.mayAccess(focus);
    const KeyEventRecord* key = barred ? nullptr : runtime.stage().lastKey();
    switch (call.word) {
    case 0:
        call.result = runtime.number(key ? keyCharacter(*key) : 0);
        break;
    case 1: {
        if (!key) {
            call.result = runtime.number(0);
            break;
        }
        // The player's record keeps no cache of a code read here.
        KeyEventRecord copy = *key;
        call.result = runtime.number(keyCodeOf(copy));
        break;
    }
    case 2:
    case 3:
        // No key is reported held or toggled on this platform.
        call.result = ScriptAtom::makeBool(false);
        break;
    default:
        call.result = ScriptAtom::makeBool(!barred);
        break;
    }
}

void LegacyRuntime::hostPageNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    CorePlayer* player = runtime.stage().corePlayer();
    // A maintenance call that only code of a trusted domain may make.
    if (call.word != 101 || !runtime.callerTrusted() || !player)
        return;
    SecurityContext* page = nullptr;
    // 0 gives the hosting page's context and 1 says there is no page; anything else is a failure.
    const int32_t status = player->getHostPageSecurityContext(page, 0);
    call.result = ScriptAtom::makeBool(status == 0 || status == 1);
}

void LegacyRuntime::localStorageNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    CorePlayer* player = runtime.stage().corePlayer();
    // The player's storage manager is its cache of signed libraries: what it counts is the usage.
    AssetCache* storage = player ? player->assetCache() : nullptr;
    if (!storage || !runtime.callerTrusted())
        return;
    if (call.word == 207)
        call.result = runtime.number(double(storage->storedSize()));
    else if (call.word == 206)
        storage->checkSize();
}

void LegacyRuntime::trustedTextNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.word != 0 || call.argumentCount != 1)
        return;
    CorePlayer* player = runtime.stage().corePlayer();
    // Privileged code only has its text made (its toString may run); anyone else is reported.
    if (runtime.callerTrusted() || (player && player->isPrivilegedContext(nullptr)))
        runtime.toText(call.arguments[0]);
    else
        runtime.reportError(3, "101");
}

void LegacyRuntime::updateRequestNative(LegacyNativeCall& call)
{
    nativeRuntime(call).stage().requestUpdateAfterEvent();
}

void LegacyRuntime::globalFunctionNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    if (call.argumentCount < 1)
        return;
    const std::string text = runtime.toText(call.arguments[0]);
    const int version = runtime.effectiveContentVersion();
    switch (call.word) {
    case 0: {
        SkellanString escaped;
        escaped.appendUrlEncoded(text.c_str(), version, false, runtime.stage().usesCodePage());
        call.result = runtime.string(escaped.text() ? escaped.text() : "");
        break;
    }
    case 1:
        call.result = runtime.string(decodeUrlEscape(text.c_str(), version, runtime.stage().usesCodePage()).c_str());
        break;
    case 2:
        call.result = runtime.number(parseIntegerText(text.c_str(), call.argumentCount, numberArgument(runtime, call, 1)));
        break;
    case 3: {
        double value;
        call.result = runtime.number(parseDecimal(text.c_str(), &value, false) ? value : std::numeric_limits<double>::quiet_NaN());
        break;
    }
    case 4:
        runtime.traceLines.push_back(text);
        break;
    case 5: {
        const std::string escaped = escapeXmlEntities(text);
        call.result = escaped.size() == text.size() ? call.arguments[0] : runtime.string(escaped.c_str());
        break;
    }
    default:
        break;
    }
}

void LegacyRuntime::numberNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    ScriptObject* self = call.thisObject;
    const bool isNumber = self && self->kind() == ScriptObject::kNumberWrapper;
    switch (call.word) {
    case 0:
        if (isNumber)
            call.result = self->aux().value;
        break;
    case 1: {
        if (!isNumber)
            break;
        const double value = runtime.toNumber(self->aux().value, true);
        const double radix = call.argumentCount ? std::trunc(runtime.toNumber(call.arguments[0], true)) : 10;
        const bool decimal = !(radix >= 2 && radix <= 36) || radix == 10;
        call.result = runtime.string(
            ownedText(decimal ? numberToCString(value) : integerToCString(legacy::legacyNumberToInteger(value), static_cast<int>(radix))).c_str());
        break;
    }
    case 2: {
        const ScriptAtom primitive = runtime.number(call.argumentCount ? runtime.toNumber(call.arguments[0], true) : 0);
        if (!call.construct) {
            call.result = primitive;
        } else if (self && self->isPlainObject()) {
            self->setKind(ScriptObject::kNumberWrapper);
            self->makeAuxiliaryPrivate().value = primitive;
            self->reportAccessors();
        }
        break;
    }
    default:
        break;
    }
}

void LegacyRuntime::booleanNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    ScriptObject* self = call.thisObject;
    const bool isBoolean = self && self->kind() == ScriptObject::kBooleanWrapper;
    switch (call.word) {
    case 0:
        if (isBoolean)
            call.result = self->aux().value;
        break;
    case 1:
        if (isBoolean)
            call.result = runtime.string(self->aux().value.booleanValue() ? "true" : "false");
        break;
    case 2:
        if (!call.construct) {
            if (call.argumentCount)
                call.result = ScriptAtom::makeBool(legacy::atomToBoolean(runtime, call.arguments[0]));
        } else if (self && self->isPlainObject()) {
            self->setKind(ScriptObject::kBooleanWrapper);
            self->makeAuxiliaryPrivate().value = ScriptAtom::makeBool(call.argumentCount && legacy::atomToBoolean(runtime, call.arguments[0]));
            self->reportAccessors();
        }
        break;
    default:
        break;
    }
}

void LegacyRuntime::mathNative(LegacyNativeCall& call)
{
    LegacyRuntime& runtime = nativeRuntime(call);
    const double x = numberArgument(runtime, call, 0);
    const double y = numberArgument(runtime, call, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double result;
    switch (call.word) {
    case 0: result = std::fabs(x); break;
    case 1: result = call.argumentCount == 0 ? INFINITY : std::isnan(x) || std::isnan(y) ? nan : std::fmin(x, y); break;
    case 2: result = call.argumentCount == 0 ? -INFINITY : std::isnan(x) || std::isnan(y) ? nan : std::fmax(x, y); break;
    case 3: result = std::sin(x); break;
    case 4: result = std::cos(x); break;
    case 5: result = std::atan2(x, y); break;
    case 6: result = std::tan(x); break;
    case 7: result = std::exp(x); break;
    case 8: result = std::log(x); break;
    case 9: result = std::sqrt(x); break;
    case 10: result = std::floor(x + 0.5); break;
    case 11: result = static_cast<double>(runtime.random.next() & 0x7FFFFFFF) / 2147483648.0; break;
    case 12: result = std::floor(x); break;
    case 13: result = std::ceil(x); break;
    case 14: result = std::atan(x); break;
    case 15: result = std::asin(x); break;
    case 16: result = std::acos(x); break;
    case 17: result = std::pow(x, y); break;
    case 18: call.result = ScriptAtom::makeBool(std::isnan(x)); return;
    case 19: call.result = ScriptAtom::makeBool(std::isfinite(x)); return;
    default: result = nan; break;
    }
    call.result = runtime.number(result);
}

}  // namespace player
