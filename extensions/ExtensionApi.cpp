#include "extensions/ExtensionApi.h"

#include "extensions/ExtensionContextObject.h"
#include "extensions/ScriptValueHost.h"

#include <cmath>
#include <cstring>
#include <string>

using extensions::ExtensionContextObject;
using extensions::ScriptValueHost;

namespace {

// The first checks of every function: a thread inside a call of the extension, and somewhere to
// put the answer.
ext_result enter(ExtensionContextObject*& context, bool argumentsGiven)
{
    context = ExtensionContextObject::currentContext();
    if (!context)
        return EXT_WRONG_THREAD;
    return argumentsGiven ? EXT_OK : EXT_INVALID_ARGUMENT;
}

// The live context of the handle when it belongs to the extension whose call is in progress: an
// extension never reads or replaces another extension's context data.
ExtensionContextObject* ownContext(ext_context handle)
{
    ExtensionContextObject* context = ExtensionContextObject::contextForHandle(handle);
    if (!context || context->extension() != ExtensionContextObject::currentContext()->extension())
        return nullptr;
    return context;
}

bool isNumber(vm::Atom value)
{
    return vm::atomIsInteger(value) || (vm::atomKind(value) == vm::kDoubleTag && vm::atomHoldsPointer(value));
}

double numberOf(ExtensionContextObject& context, vm::Atom value)
{
    return vm::atomIsInteger(value) ? double(vm::atomIntegerValue(value)) : context.host().doubleValue(value);
}

// Reads an integral number within [low, high]; the result code of the reading functions.
ext_result readIntegral(ExtensionContextObject& context, ext_value value, double low, double high, double& out)
{
    if (!context.isValidValue(value))
        return EXT_INVALID_OBJECT;
    if (!isNumber(value))
        return EXT_TYPE_MISMATCH;
    double number = numberOf(context, value);
    if (!(number >= low && number <= high) || std::trunc(number) != number)
        return EXT_TYPE_MISMATCH;
    out = number;
    return EXT_OK;
}

ext_result handOutNew(ExtensionContextObject& context, vm::Atom value, ext_value* out)
{
    context.handOut(value);
    *out = vm::atomIsNull(value) ? 0 : value;
    return EXT_OK;
}

// The bitmap check of acquire and release.
ext_result checkBitmap(ExtensionContextObject& context, ext_value value)
{
    if (!context.isValidValue(value))
        return EXT_INVALID_OBJECT;
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        return EXT_TYPE_MISMATCH;
    switch (context.host().checkBitmap(context, value)) {
    case ScriptValueHost::BitmapCheck::Bitmap:
        return EXT_OK;
    case ScriptValueHost::BitmapCheck::NotBitmap:
        return EXT_TYPE_MISMATCH;
    case ScriptValueHost::BitmapCheck::Exception:
        break;
    }
    return EXT_SCRIPT_EXCEPTION;
}

// The checks of the array functions; the first failing code, or EXT_OK.
ext_result checkArray(ExtensionContextObject& context, ext_value value)
{
    if (context.hasAcquiredBitmap())
        return EXT_ILLEGAL_STATE;
    if (!context.isValidValue(value))
        return EXT_INVALID_OBJECT;
    if (vm::atomKind(value) != vm::kObjectTag || vm::atomIsNull(value))
        return EXT_TYPE_MISMATCH;
    bool raised = false;
    ScriptValueHost::ArrayKind kind = context.host().arrayKind(context, value, raised);
    if (raised)
        return EXT_SCRIPT_EXCEPTION;
    return kind == ScriptValueHost::ArrayKind::None ? EXT_TYPE_MISMATCH : EXT_OK;
}

} // namespace

extern "C" {

ext_result ext_get_context_data(ext_context handle, void** out)
{
    if (!ExtensionContextObject::currentContext())
        return EXT_WRONG_THREAD;
    ExtensionContextObject* context = out ? ownContext(handle) : nullptr;
    if (!context)
        return EXT_INVALID_ARGUMENT;
    *out = context->nativeData;
    return EXT_OK;
}

ext_result ext_set_context_data(ext_context handle, void* data)
{
    if (!ExtensionContextObject::currentContext())
        return EXT_WRONG_THREAD;
    ExtensionContextObject* context = ownContext(handle);
    if (!context)
        return EXT_INVALID_ARGUMENT;
    context->nativeData = data;
    return EXT_OK;
}

ext_result ext_object_to_int32(ext_value value, int32_t* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    double number = 0;
    ext_result result = readIntegral(*context, value, -2147483648.0, 2147483647.0, number);
    if (result == EXT_OK)
        *out = int32_t(number);
    return result;
}

ext_result ext_object_to_uint32(ext_value value, uint32_t* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    double number = 0;
    ext_result result = readIntegral(*context, value, 0.0, 4294967295.0, number);
    if (result == EXT_OK)
        *out = uint32_t(number);
    return result;
}

ext_result ext_object_to_double(ext_value value, double* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    if (!context->isValidValue(value))
        return EXT_INVALID_OBJECT;
    if (!isNumber(value)) {
        *out = 0;
        return EXT_TYPE_MISMATCH;
    }
    *out = numberOf(*context, value);
    return EXT_OK;
}

ext_result ext_object_to_bool(ext_value value, uint32_t* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    *out = 0;
    if (!context->isValidValue(value))
        return EXT_INVALID_OBJECT;
    if (vm::atomKind(value) != vm::kBooleanTag)
        return EXT_TYPE_MISMATCH;
    *out = value == vm::kTrueAtom ? 1 : 0;
    return EXT_OK;
}

ext_result ext_object_to_utf8(ext_value value, uint32_t* length, const uint8_t** text)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, length && text))
        return entered;
    if (!context->isValidValue(value))
        return EXT_INVALID_OBJECT;
    if (vm::atomKind(value) != vm::kStringTag || vm::atomIsNull(value) || !context->host().isString(value))
        return EXT_TYPE_MISMATCH;
    std::string utf8 = context->host().stringToUtf8(value);
    *text = context->keepText(utf8);
    *length = uint32_t(utf8.size());
    return EXT_OK;
}

ext_result ext_new_int32(int32_t number, ext_value* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    *out = vm::integerAtom(number);
    return EXT_OK;
}

ext_result ext_new_uint32(uint32_t number, ext_value* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    *out = vm::integerAtom(number);
    return EXT_OK;
}

ext_result ext_new_double(double number, ext_value* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    bool small = number >= -2147483648.0 && number <= 2147483647.0 && std::trunc(number) == number &&
                 !(number == 0 && std::signbit(number));
    if (small) {
        *out = vm::integerAtom(int32_t(number));
        return EXT_OK;
    }
    return handOutNew(*context, context->host().newDouble(number), out);
}

ext_result ext_new_bool(uint32_t flag, ext_value* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    *out = flag ? vm::kTrueAtom : vm::kFalseAtom;
    return EXT_OK;
}

ext_result ext_new_utf8(uint32_t length, const uint8_t* text, ext_value* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, text && out))
        return entered;
    const char* chars = reinterpret_cast<const char*>(text);
    size_t used = length ? strnlen(chars, length) : 0;
    vm::Atom made = vm::kNullStringAtom;
    if (context->host().newString(chars, used, made) != ScriptValueHost::Outcome::Ok)
        return EXT_SCRIPT_EXCEPTION;
    return handOutNew(*context, made, out);
}

ext_result ext_acquire_bitmap(ext_value bitmap, ext_bitmap_info* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    if (ext_result checked = checkBitmap(*context, bitmap))
        return checked;
    if (context->isAcquired(bitmap))
        return EXT_ILLEGAL_STATE;
    extensions::LockedPixels pixels;
    if (!context->host().lockBitmap(bitmap, pixels))
        return EXT_ILLEGAL_STATE;
    context->addAcquired(bitmap);
    uint32_t stride = uint32_t(pixels.stride < 0 ? -int64_t(pixels.stride) : pixels.stride);
    out->width = pixels.width;
    out->height = pixels.height;
    out->hasAlpha = pixels.transparent ? 1 : 0;
    out->isPremultiplied = 1;
    out->lineStride32 = stride;
    out->isInvertedY = pixels.stride < 0 ? 1 : 0;
    out->bits32 = pixels.stride < 0 && pixels.height ? pixels.rows - size_t(pixels.height - 1) * stride : pixels.rows;
    return EXT_OK;
}

ext_result ext_release_bitmap(ext_value bitmap)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, true))
        return entered;
    if (ext_result checked = checkBitmap(*context, bitmap))
        return checked;
    if (!context->removeAcquired(bitmap))
        return EXT_ILLEGAL_STATE;
    context->host().unlockBitmap(bitmap);
    return EXT_OK;
}

ext_result ext_array_length(ext_value array, uint32_t* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    if (ext_result checked = checkArray(*context, array))
        return checked;
    uint32_t length = 0;
    if (context->host().arrayLength(*context, array, length) != ScriptValueHost::Outcome::Ok)
        return EXT_SCRIPT_EXCEPTION;
    *out = length;
    return EXT_OK;
}

ext_result ext_array_element(ext_value array, uint32_t index, ext_value* out)
{
    ExtensionContextObject* context = nullptr;
    if (ext_result entered = enter(context, out != nullptr))
        return entered;
    if (ext_result checked = checkArray(*context, array))
        return checked;
    vm::Atom element = vm::kUndefinedAtom;
    switch (context->host().arrayElement(*context, array, index, element)) {
    case ScriptValueHost::Outcome::Ok:
        return handOutNew(*context, element, out);
    case ScriptValueHost::Outcome::RangeError:
        return EXT_INVALID_ARGUMENT;
    case ScriptValueHost::Outcome::Exception:
        break;
    }
    return EXT_SCRIPT_EXCEPTION;
}

ext_result ext_dispatch_status_async(ext_context handle, const uint8_t* code, const uint8_t* level)
{
    if (!handle || !code || !level)
        return EXT_INVALID_ARGUMENT;
    const char* codeText = reinterpret_cast<const char*>(code);
    const char* levelText = reinterpret_cast<const char*>(level);
    if (!ExtensionContextObject::postStatusEvent(handle, codeText, std::strlen(codeText), levelText,
                                                 std::strlen(levelText)))
        return EXT_INVALID_ARGUMENT;
    return EXT_OK;
}

} // extern "C"
