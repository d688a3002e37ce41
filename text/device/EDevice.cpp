#include "text/device/EDevice.h"

#include "text/device/DeviceTextCache.h"
#include "text/device/DeviceTextField.h"
#include "text/device/EChar.h"

namespace text {

EDevice::EDevice(DeviceTextField* owner) : owner_(owner), targetClip_(display::rectHuge())
{
}

EDevice::~EDevice()
{
    delete deviceText_;
}

int32_t EDevice::divide(int32_t a, int32_t b) const
{
    if (b == 0)
        return 0;
    if (b == -1)
        return int32_t(0u - uint32_t(a));
    return a / b;
}

void EDevice::beginDraw(DeviceBitmap* target, const display::SRECT* clip)
{
    if (target)
        target_ = target;
    if (clip)
        targetClip_ = *clip;
    if (passDepth_++ != 0)
        return;
    if (owner_ && owner_->usesEmbeddedFonts()) {
        mode_ = kEmbeddedFonts;
        return;
    }
    mode_ = kDeviceFonts;
    beginDevicePass(target);
}

bool EDevice::endPass()
{
    if (passDepth_ == 0)
        return false;
    return --passDepth_ == 0;
}

void EDevice::resetPass()
{
    target_ = nullptr;
    formatValid_ = false;
    mode_ = kIdle;
}

void EDevice::fontMetrics(int32_t* ascent, int32_t* descent, int32_t* third)
{
    if (mode_ == kDeviceFonts)
        deviceFontMetrics(ascent, descent, third);
}

void EDevice::resetDeviceText()
{
    if (deviceText_)
        deviceText_->forgetCurrentFont();
}

std::string EDevice::runToText(const EChar* chars, int32_t count, int32_t contentVersion)
{
    std::string text;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t code = chars[i].code;
        if (contentVersion < 6) {
            if (code >= 256)
                text += char(code >> 8);
            text += char(code & 0xFF);
            continue;
        }
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < count && chars[i + 1].code >= 0xDC00 &&
            chars[i + 1].code <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (chars[++i].code - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xF0 | (code >> 18));
            text += char(0x80 | ((code >> 12) & 0x3F));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
    }
    return text;
}

std::u16string EDevice::runToUtf16(const EChar* chars, int32_t count)
{
    std::u16string text;
    text.reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        text += char16_t(chars[i].code);
    return text;
}

bool EDevice::isAscii(const EChar* chars, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (chars[i].code > 127)
            return false;
    }
    return true;
}

} // namespace text
