#include "vm/xml/XMLTokenizer.h"

#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/xml/XMLTagRecord.h"

#include <string>

namespace vm {

namespace {

// The predefined entities and the one extra ("nbsp").
int32_t entityCode(const char16_t* name, int32_t length)
{
    static const struct {
        const char* name;
        char16_t code;
    } entities[] = {{"amp", u'&'}, {"quot", u'"'}, {"apos", u'\''}, {"lt", u'<'}, {"gt", u'>'}, {"nbsp", 0xA0}};
    for (const auto& entity : entities) {
        int32_t i = 0;
        while (i < length && entity.name[i] && char16_t(entity.name[i]) == name[i])
            ++i;
        if (i == length && !entity.name[i])
            return entity.code;
    }
    return -1;
}

int32_t digitValue(char16_t c, int32_t base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a reference name, or -1 when it must stay as written.
int32_t referenceCode(const char16_t* name, int32_t length)
{
    if (length < 2)
        return -1;
    if (name[0] != u'#')
        return length <= 4 ? entityCode(name, length) : -1;
    int32_t base = 10;
    int32_t first = 1;
    if (name[1] == u'x' && length > 2) {
        base = 16;
        first = 2;
    }
    int32_t value = 0;
    for (int32_t i = first; i < length; ++i) {
        int32_t digit = digitValue(name[i], base);
        if (digit < 0)
            return -1;
        value = value * base + digit;
        if (value >= 0x10000)
            return -1;
    }
    return value;
}

} // namespace

XMLTokenizer::XMLTokenizer(VMCore* core, String* source) : core(core), source_(source)
{
    if (!core->currentCompatibility()->xmlKeepsNulChars()) {
        int32_t nul = source->indexOfCharCode(0, 0, source->length());
        if (nul >= 0)
            source_ = nul == 0 ? core->emptyString() : source->substring(0, nul);
    }
    length = source_->length();
}

void XMLTokenizer::setIgnoreWhitespace(bool flag)
{
    position_ = 0;
    ignoreWhitespace = flag;
}

uint32_t XMLTokenizer::at(int32_t index) const
{
    return source_->charAt(index);
}

int32_t XMLTokenizer::find(const char* text, int32_t from) const
{
    if (from > length)
        return -1;
    int32_t textLength = int32_t(std::char_traits<char>::length(text));
    return source_->indexOfLatin1(text, textLength, from, length);
}

bool XMLTokenizer::skipWhitespace()
{
    while (position_ < length && isWhitespace(at(position_)))
        ++position_;
    return position_ < length;
}

bool XMLTokenizer::nextAttribute(const XMLTagRecord& record, uint32_t& index, String*& name, String*& value)
{
    if (index + 1 >= record.attributes.length())
        return false;
    name = record.attributes.get(index);
    value = record.attributes.get(index + 1);
    index += 2;
    return true;
}

int32_t XMLTokenizer::getNext(XMLTagRecord& record)
{
    record.text = nullptr;
    record.type = 0;
    record.empty = 0;
    record.attributes.clear();

    if (position_ >= length)
        return kEndOfInput;
    if (ignoreWhitespace && !skipWhitespace())
        return kEndOfInput;

    int32_t start = position_;
    if (at(start) != '<') {
        int32_t end = source_->indexOfCharCode('<', start + 1, length);
        if (end < 0)
            end = length;
        position_ = end;
        String* text = decodeText(start, end, false);
        if (ignoreWhitespace && trimText) {
            int32_t first = 0;
            int32_t last = text->length();
            while (first < last && isWhitespace(text->charAt(first)))
                ++first;
            while (last > first && isWhitespace(text->charAt(last - 1)))
                --last;
            if (first != 0 || last != text->length())
                text = first == last ? core->emptyString() : text->substring(first, last);
        }
        record.text = text;
        record.type = kTextTag;
        return kRecord;
    }
    if (source_->matchesLatin1AtIgnoreCase("<?xml ", 6, start)) {
        int32_t close = find("?>", start + 6);
        if (close < 0)
            return kUnterminatedXmlDeclaration;
        record.text = source_->substring(start + 2, close);
        record.type = kXmlDeclarationTag;
        position_ = close + 2;
        return kRecord;
    }
    if (source_->matchesLatin1AtIgnoreCase("<!DOCTYPE", 9, start)) {
        int32_t depth = 0;
        for (int32_t i = start + 1; i < length; ++i) {
            uint32_t c = at(i);
            if (c == '<') {
                ++depth;
            } else if (c == '>') {
                if (depth == 0) {
                    record.text = source_->substring(start, i + 1);
                    record.type = kDoctypeTag;
                    position_ = i + 1;
                    return kRecord;
                }
                --depth;
            }
        }
        return kUnterminatedDoctype;
    }
    if (source_->matchesLatin1AtIgnoreCase("<![CDATA[", 9, start)) {
        int32_t close = find("]]>", start + 9);
        if (close < 0)
            return kUnterminatedCData;
        record.text = source_->substring(start + 9, close);
        record.type = kCDataTag;
        position_ = close + 3;
        return kRecord;
    }
    if (source_->matchesLatin1At("<?", 2, start)) {
        int32_t close = find("?>", start + 2);
        if (close < 0)
            return kUnterminatedProcessingInstruction;
        record.text = source_->substring(start + 2, close);
        record.type = kProcessingInstructionTag;
        position_ = close + 2;
        return kRecord;
    }
    position_ = start + 1;
    if (source_->matchesLatin1At("!--", 3, position_)) {
        int32_t close = find("-->", start + 4);
        if (close < 0)
            return kUnterminatedComment;
        record.text = source_->substring(start + 4, close);
        record.type = kCommentTag;
        position_ = close + 3;
        return kRecord;
    }
    return readElementTag(record);
}

int32_t XMLTokenizer::readElementTag(XMLTagRecord& record)
{
    record.type = kElementTag;
    int32_t nameStart = position_;
    while (position_ < length) {
        uint32_t c = at(position_);
        if (c == '>' || isWhitespace(c) || (c == '/' && position_ + 1 < length && at(position_ + 1) == '>'))
            break;
        ++position_;
    }
    if (position_ >= length || position_ == nameStart)
        return kMalformedElement;
    record.text = decodeText(nameStart, position_, true);
    if (!skipWhitespace())
        return kMalformedElement;

    for (;;) {
        uint32_t c = at(position_);
        if (c == '>') {
            ++position_;
            return kRecord;
        }
        if (c == '/' && position_ + 1 < length && at(position_ + 1) == '>') {
            record.empty = 1;
            position_ += 2;
            return kRecord;
        }
        int32_t attributeStart = position_;
        while (position_ < length) {
            c = at(position_);
            if (isWhitespace(c) || c == '=' || c == '>')
                break;
            ++position_;
        }
        if (position_ == attributeStart || position_ >= length)
            return kMalformedElement;
        int32_t attributeEnd = position_;
        if (!skipWhitespace() || at(position_) != '=')
            return kMalformedElement;
        ++position_;
        if (!skipWhitespace())
            return kMalformedElement;
        uint32_t quote = at(position_);
        if (quote != '"' && quote != '\'')
            return kMalformedElement;
        int32_t valueStart = ++position_;
        while (position_ < length && at(position_) != quote) {
            if (at(position_) == '<')
                return kUnterminatedAttribute;
            ++position_;
        }
        if (position_ >= length)
            return kUnterminatedAttribute;
        record.attributes.add(decodeText(attributeStart, attributeEnd, true));
        record.attributes.add(decodeText(valueStart, position_, false));
        ++position_;
        if (!skipWhitespace())
            return kMalformedElement;
    }
}

String* XMLTokenizer::decodeText(int32_t start, int32_t end, bool intern)
{
    if (start >= end)
        return core->emptyString();
    int32_t ampersand = source_->indexOfCharCode('&', start, end);
    if (ampersand < 0)
        return intern ? core->internSubstring(source_, start, end) : source_->substring(start, end);

    std::u16string text;
    text.reserve(size_t(end - start));
    int32_t i = start;
    while (i < end) {
        uint32_t c = at(i);
        if (c != '&') {
            text.push_back(char16_t(c));
            ++i;
            continue;
        }
        int32_t semicolon = source_->indexOfCharCode(';', i + 1, end);
        if (semicolon < 0) {
            for (; i < end; ++i)
                text.push_back(char16_t(at(i)));
            break;
        }
        std::u16string name;
        for (int32_t j = i + 1; j < semicolon; ++j)
            name.push_back(char16_t(at(j)));
        int32_t code = referenceCode(name.data(), int32_t(name.size()));
        if (code >= 0) {
            text.push_back(char16_t(code));
        } else {
            text.push_back(u'&');
            text += name;
            text.push_back(u';');
        }
        i = semicolon + 1;
    }
    return intern ? core->internStringUTF16(text.data(), int32_t(text.size()))
                  : core->newStringUTF16(text.data(), int32_t(text.size()));
}

} // namespace vm
