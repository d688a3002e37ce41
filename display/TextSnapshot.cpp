#include "display/TextSnapshot.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/EditTextView.h"
#include "display/SObjectAuxiliaryData.h"
#include "display/ScriptPlayer.h"
#include "display/StaticText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cwctype>

namespace display {

namespace {

bool isClip(const SObject& object)
{
    return object.kind == SCharacter::Sprite || object.kind == SCharacter::RuntimePlaceholder ||
           object.kind == SCharacter::RootPlaceholder;
}

bool isStaticTextObject(const SObject* object)
{
    return object && object->character && object->character->kind == SCharacter::StaticText;
}

// A text field made from static text by the authoring tool: its record's flag 0x400.
bool wasStaticText(const SObject& object)
{
    constexpr uint16_t wasStaticFlag = 0x400;
    const SCharacter* field = object.character;
    if (!field || field->kind != SCharacter::EditText || !object.aux().editText || !field->movie || !field->movie->movieBytes() ||
        field->data.length < 2)
        return false;
    const uint8_t* flags = field->movie->movieBytes() + field->data.position;
    return (flags[0] | flags[1] << 8) & wasStaticFlag;
}

std::u16string glyphText(SObject& object)
{
    std::u16string out;
    bool separated = false;
    staticTextToString(object, 0, 0x7FFFFFFF, std::u16string(), out, separated);
    return out;
}

// Pixels to twips, rounded and kept inside 32 bits.
int32_t twipsOf(double pixels)
{
    if (std::isnan(pixels))
        return 0;
    return int32_t(std::clamp(std::round(pixels * 20), double(INT32_MIN), double(INT32_MAX)));
}

char16_t folded(char16_t c)
{
    return char16_t(std::towlower(wint_t(c)));
}

} // namespace

std::unique_ptr<TextSnapshot> TextSnapshot::create(SObject& clip, bool byName, SObject* root)
{
    if (!isClip(clip) || !clip.timeline)
        return nullptr;
    std::unique_ptr<TextSnapshot> snapshot(new TextSnapshot);
    snapshot->root_ = root;
    snapshot->byName_ = byName;
    std::vector<SObject*> chain;
    for (SObject* node = &clip; node && node != root; node = node->parent) {
        chain.push_back(node);
        if (int32_t(chain.size()) > maxPathLength)
            return nullptr;
    }
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        snapshot->pathDepths_.push_back((*level)->depth);
        snapshot->pathNames_.push_back((*level)->name);
    }
    if (!snapshot->build(clip))
        return nullptr;
    return snapshot;
}

bool TextSnapshot::build(SObject& clip)
{
    const bool withFields = clip.swfVersion() > 9;
    for (SObject* child = clip.firstChild; child; child = child->nextSibling) {
        std::u16string part;
        if (isStaticTextObject(child))
            part = glyphText(*child);
        else if (withFields && wasStaticText(*child))
            part = child->aux().editText->text();
        else
            continue;
        text_ += part;
        charCount_ += int32_t(part.size());
        items_.push_back({int32_t(part.size()), child->depth, child->aux().tabIndex, child->name});
    }
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.tabIndex < b.tabIndex; });
    for (int32_t i = 0; i < itemCount(); ++i)
        if (SObject* object = itemObject(clip, i))
            setTextSelected(*object, staticTextGlyphCount(*object), 0, items_[std::size_t(i)].count - 1, false);
    return true;
}

void TextSnapshot::destroy(bool shuttingDown)
{
    if (shuttingDown)
        return;
    if (SObject* clip = resolve())
        for (int32_t i = 0; i < itemCount(); ++i)
            if (SObject* object = itemObject(*clip, i))
                setTextSelected(*object, staticTextGlyphCount(*object), 0, items_[std::size_t(i)].count - 1, false);
}

SObject* TextSnapshot::resolve() const
{
    SObject* node = root_;
    for (std::size_t level = 0; node && level < pathDepths_.size(); ++level) {
        SObject* child = node->firstChild;
        while (child && (byName_ ? child->name != pathNames_[level] : child->depth != pathDepths_[level]))
            child = child->nextSibling;
        node = child;
    }
    return node && isClip(*node) ? node : nullptr;
}

SObject* TextSnapshot::itemObject(SObject& clip, int32_t item) const
{
    if (item < 0 || item >= itemCount())
        return nullptr;
    const Item& wanted = items_[std::size_t(item)];
    for (SObject* child = clip.firstChild; child; child = child->nextSibling) {
        if (byName_ ? child->name == wanted.name : child->depth == wanted.depth)
            return isStaticTextObject(child) ? child : nullptr;
    }
    return nullptr;
}

std::vector<TextSnapshot::Part> TextSnapshot::parts(int32_t start, int32_t end) const
{
    std::vector<Part> out;
    SObject* clip = resolve();
    if (!clip || charCount_ == 0)
        return out;
    end = std::max(end, start);
    start = std::clamp(start, 0, charCount_ - 1);
    end = std::clamp(end, 0, charCount_ - 1);
    for (int32_t i = 0; i < itemCount() && end >= 0; ++i) {
        const int32_t c = items_[std::size_t(i)].count;
        if (start < c) {
            out.push_back({itemObject(*clip, i), i, start, std::min(end, c - 1)});
            start = c;
        }
        start -= c;
        end -= c;
    }
    return out;
}

void TextSnapshot::setSelected(int32_t start, int32_t end, bool on)
{
    for (const Part& part : parts(start, end))
        if (part.object)
            setTextSelected(*part.object, staticTextGlyphCount(*part.object), part.from, part.to, on);
}

bool TextSnapshot::getSelected(int32_t start, int32_t end) const
{
    for (const Part& part : parts(start, end))
        if (part.object && isTextSelected(*part.object, part.from, part.to))
            return true;
    return false;
}

std::u16string TextSnapshot::getText(int32_t start, int32_t end, bool perObject) const
{
    const std::vector<Part> pieces = parts(start, end);
    if (pieces.empty())
        return {};
    if (!perObject) {
        const int32_t from = std::clamp(start, 0, charCount_ - 1);
        const int32_t to = std::clamp(std::max(end, start), 0, charCount_ - 1);
        return text_.substr(std::size_t(from), std::size_t(to - from + 1));
    }
    std::u16string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += u'\n';
        if (pieces[i].object)
            out += glyphText(*pieces[i].object).substr(std::size_t(pieces[i].from), std::size_t(pieces[i].to - pieces[i].from + 1));
    }
    return out;
}

std::u16string TextSnapshot::getSelectedText(bool perObject) const
{
    std::u16string out;
    SObject* clip = resolve();
    if (!clip)
        return out;
    int32_t offset = 0;
    SObject* previous = nullptr;
    for (int32_t i = 0; i < itemCount(); ++i) {
        SObject* object = itemObject(*clip, i);
        const int32_t c = items_[std::size_t(i)].count;
        const std::u16string own = perObject && object ? glyphText(*object) : std::u16string();
        for (int32_t k = 0; object && k < c; ++k) {
            if (!isTextSelected(*object, k, k))
                continue;
            if (perObject) {
                if (previous && previous != object)
                    out += u'\n';
                previous = object;
                out += own[std::size_t(k)];
            } else {
                out += text_[std::size_t(offset + k)];
            }
        }
        offset += c;
    }
    return out;
}

int32_t TextSnapshot::findText(int32_t start, const std::u16string& wanted, bool caseSensitive) const
{
    if (!resolve() || wanted.empty() || text_.empty() || start < 0 || start >= int32_t(text_.size()))
        return -1;
    for (std::size_t at = std::size_t(start); at + wanted.size() <= text_.size(); ++at) {
        bool match = true;
        for (std::size_t k = 0; k < wanted.size() && match; ++k)
            match = caseSensitive ? text_[at + k] == wanted[k] : folded(text_[at + k]) == folded(wanted[k]);
        if (match)
            return int32_t(at);
    }
    return -1;
}

void TextSnapshot::setSelectColor(uint32_t color)
{
    SObject* clip = resolve();
    if (!clip)
        return;
    for (int32_t i = 0; i < itemCount(); ++i)
        if (SObject* object = itemObject(*clip, i))
            setTextSelectColor(*object, staticTextGlyphCount(*object), color);
}

int32_t TextSnapshot::hitTestTextNearPos(double x, double y, double maxDistance) const
{
    SObject* clip = resolve();
    if (!clip)
        return -1;
    constexpr int64_t farthest = 32767;
    const int64_t limit = maxDistance >= double(farthest) ? farthest : std::max(twipsOf(maxDistance), 0);
    NearestGlyphSearch search;
    search.point = {twipsOf(x), twipsOf(y)};
    search.bestSquared = limit * limit;
    for (int32_t i = 0; i < itemCount(); ++i) {
        if (SObject* object = itemObject(*clip, i); object && nearestGlyph(*object, search))
            return search.hit;
        search.offset += items_[std::size_t(i)].count;
    }
    return search.best;
}

bool TextSnapshot::getTextRunInfo(int32_t start, int32_t end, std::vector<GlyphRunInfo>& out) const
{
    for (const Part& part : parts(start, end))
        if (!part.object || !glyphRunInfo(*part.object, part.from, part.to, out))
            return false;
    return true;
}

} // namespace display
