#include "text/device/ECharFormat.h"

#include "player/CStringFunctions.h"
#include "text/device/CountedText.h"
#include "text/device/DeviceFont.h"
#include "text/device/EDevice.h"

#include <cstring>

namespace text {

namespace {

// At most 31 bytes and a NUL, cut on a UTF-8 character boundary.
void copyFace(char (&face)[ECharFormat::kFaceSize], const char* text)
{
    std::strncpy(face, text ? text : "", ECharFormat::kFaceSize);
    const int32_t length = int32_t(strnlen(face, ECharFormat::kFaceSize));
    face[utf8PrefixLength(face, length, ECharFormat::kFaceSize - 1)] = '\0';
}

} // namespace

ECharFormat::ECharFormat() : font(new DeviceFont(this))
{
}

ECharFormat::ECharFormat(const ECharFormat& other) : font(new DeviceFont(this))
{
    assign(other);
}

ECharFormat& ECharFormat::operator=(const ECharFormat& other)
{
    if (this != &other)
        assign(other);
    return *this;
}

ECharFormat::~ECharFormat()
{
    font->release();
}

void ECharFormat::assign(const ECharFormat& other)
{
    font->copyFrom(*other.font);
    copyFace(face, other.face);
    url.assignString(other.url);
    target.assignString(other.target);
    flags = other.flags;
    color = other.color;
    size = other.size;
    letterSpacing = other.letterSpacing;
    ascent = other.ascent;
    descent = other.descent;
    thirdMetric = other.thirdMetric;
}

bool ECharFormat::rendersLike(const ECharFormat& other) const
{
    return font->equals(*other.font) && size == other.size &&
           (flags & ~kMetricsCached) == (other.flags & ~kMetricsCached) && color == other.color &&
           letterSpacing == other.letterSpacing;
}

bool ECharFormat::operator==(const ECharFormat& other) const
{
    return rendersLike(other) && player::equalsNoCase(face, other.face) && countedEquals(url, other.url) &&
           countedEquals(target, other.target);
}

void ECharFormat::invalidateMetrics()
{
    ascent = -1;
    thirdMetric = -1;
    flags &= ~kMetricsCached;
}

void ECharFormat::setUrl(const char* text, bool newContent)
{
    url.assignCString(text);
    if (!newContent)
        truncateUtf8(url, kOldContentUrlLength);
    invalidateMetrics();
}

void ECharFormat::setFace(const char* text)
{
    copyFace(face, text);
    invalidateMetrics();
}

void ECharFormat::setFontName(const char* name, int32_t contentVersion)
{
    font->setName(name, contentVersion);
    invalidateMetrics();
}

void ECharFormat::set(const char* name, int32_t newSize, uint32_t newFlags, uint32_t newColor, int32_t contentVersion)
{
    font->setName(name, contentVersion);
    size = newSize;
    flags = newFlags;
    color = newColor;
    face[0] = '\0';
    url.clear();
    target.clear();
    ascent = -1;
    thirdMetric = -1;
}

void ECharFormat::ensureMetrics(EDevice& device, int32_t contentVersion)
{
    if (flags & kMetricsCached)
        return;
    device.resetDeviceText();
    device.setFormatAlias(*this, contentVersion);
    device.fontMetrics(&ascent, &descent, &thirdMetric);
    flags |= kMetricsCached;
}

} // namespace text
