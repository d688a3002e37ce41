#include "vm/json/JsonParser.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NumberParser.h"
#include "vm/types/Toplevel.h"

namespace vm {

namespace {

constexpr int32_t kSyntaxErrorClass = 23;
constexpr int32_t kInvalidJsonInput = 1132;

bool isDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

int32_t hexValue(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    return -1;
}

// Array indexes are 1 to 10 decimal digits without a leading zero, at most 2^32 - 2.
template <class Unit>
bool arrayIndexOf(const Unit* chars, size_t length, uint32_t& index)
{
    if (length == 0 || length > 10 || (chars[0] == '0' && length > 1))
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (chars[i] < '0' || chars[i] > '9')
            return false;
        value = value * 10 + uint32_t(chars[i] - '0');
    }
    if (value > 0xFFFFFFFEu)
        return false;
    index = uint32_t(value);
    return true;
}

} // namespace

JsonParser::JsonParser(Toplevel* toplevel, String* source)
    : toplevel_(toplevel), core_(toplevel->core()), source_(source), utf8_(source),
      bytes_(reinterpret_cast<const uint8_t*>(utf8_.c_str())), length_(uint32_t(utf8_.length()))
{
}

Atom JsonParser::parse()
{
    nextToken();
    Atom result = parseValue();
    if (token_ != 0)
        fail();
    return result;
}

void JsonParser::fail()
{
    toplevel_->throwError(kSyntaxErrorClass, kInvalidJsonInput);
}

void JsonParser::nextToken()
{
    while (position_ < length_) {
        uint8_t b = bytes_[position_];
        if (b != ' ' && b != '\t' && b != '\n' && b != '\r')
            break;
        ++position_;
    }
    if (position_ >= length_) {
        token_ = 0;
        return;
    }
    uint8_t b = bytes_[position_];
    switch (b) {
    case '{':
    case '}':
    case '[':
    case ']':
    case ',':
    case ':':
        token_ = b;
        ++position_;
        return;
    case 'n':
        if (!matchWord("null", 4))
            fail();
        token_ = 'n';
        return;
    case 't':
        if (!matchWord("true", 4))
            fail();
        token_ = 't';
        return;
    case 'f':
        if (!matchWord("false", 5))
            fail();
        token_ = 'f';
        return;
    case '"':
        scanString();
        token_ = '"';
        return;
    default:
        if (b == '-' || b == '.' || isDigit(b)) {
            scanNumber();
            token_ = '0';
            return;
        }
        fail();
    }
}

bool JsonParser::matchWord(const char* word, uint32_t length)
{
    if (length_ - position_ < length)
        return false;
    for (uint32_t i = 0; i < length; ++i) {
        if (bytes_[position_ + i] != uint8_t(word[i]))
            return false;
    }
    position_ += length;
    return true;
}

void JsonParser::scanNumber()
{
    uint32_t start = position_;
    auto digits = [this] {
        uint32_t first = position_;
        while (position_ < length_ && isDigit(bytes_[position_]))
            ++position_;
        if (position_ == first)
            fail();
    };
    if (bytes_[position_] == '-')
        ++position_;
    digits();
    if (position_ < length_ && bytes_[position_] == '.') {
        ++position_;
        digits();
    }
    if (position_ < length_ && (bytes_[position_] == 'e' || bytes_[position_] == 'E')) {
        ++position_;
        if (position_ < length_ && (bytes_[position_] == '+' || bytes_[position_] == '-'))
            ++position_;
        digits();
    }
    number_ = stringToNumber(NumberText::latin1(reinterpret_cast<const char*>(bytes_ + start), int32_t(position_ - start)),
                             false);
}

void JsonParser::scanString()
{
    ++position_;
    decoded_ = false;
    uint32_t run = position_;
    bool plainRun = true;
    for (;;) {
        if (position_ >= length_)
            fail();
        uint8_t b = bytes_[position_];
        if (b == '"')
            break;
        if (b < 0x20)
            fail();
        if (b >= 0x80) {
            ascii_ = false;
            plainRun = false;
            ++position_;
            continue;
        }
        if (b != '\\') {
            ++position_;
            continue;
        }
        if (!decoded_) {
            decoded_ = true;
            units_.clear();
        }
        appendDecodedRun(run, position_);
        ++position_;
        if (position_ >= length_)
            fail();
        uint8_t escape = bytes_[position_++];
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            units_.push_back(char16_t(escape));
            break;
        case 'b':
            units_.push_back(u'\b');
            break;
        case 'f':
            units_.push_back(u'\f');
            break;
        case 'n':
            units_.push_back(u'\n');
            break;
        case 'r':
            units_.push_back(u'\r');
            break;
        case 't':
            units_.push_back(u'\t');
            break;
        case 'u': {
            if (length_ - position_ < 4)
                fail();
            uint32_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                int32_t digit = hexValue(bytes_[position_ + uint32_t(i)]);
                if (digit < 0)
                    fail();
                unit = unit << 4 | uint32_t(digit);
            }
            position_ += 4;
            units_.push_back(char16_t(unit));
            break;
        }
        default:
            fail();
        }
        run = position_;
    }
    if (decoded_)
        appendDecodedRun(run, position_);
    runStart_ = run;
    runEnd_ = position_;
    // A plain run stays in the source; its bytes are its characters.
    if (!decoded_ && !plainRun) {
        decoded_ = true;
        units_.clear();
        appendDecodedRun(run, position_);
    }
    ++position_;
}

// The source's UTF-8 is well formed (made from a String), so every sequence is complete.
void JsonParser::appendDecodedRun(uint32_t start, uint32_t end)
{
    uint32_t i = start;
    while (i < end) {
        uint8_t b = bytes_[i];
        if (b < 0x80) {
            units_.push_back(char16_t(b));
            ++i;
            continue;
        }
        uint32_t codePoint;
        if (b < 0xE0) {
            codePoint = uint32_t(b & 0x1F) << 6 | (bytes_[i + 1] & 0x3F);
            i += 2;
        } else if (b < 0xF0) {
            codePoint = uint32_t(b & 0x0F) << 12 | uint32_t(bytes_[i + 1] & 0x3F) << 6 | (bytes_[i + 2] & 0x3F);
            i += 3;
        } else {
            codePoint = uint32_t(b & 0x07) << 18 | uint32_t(bytes_[i + 1] & 0x3F) << 12 |
                        uint32_t(bytes_[i + 2] & 0x3F) << 6 | (bytes_[i + 3] & 0x3F);
            i += 4;
        }
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            units_.push_back(char16_t(0xD800 + (codePoint >> 10)));
            units_.push_back(char16_t(0xDC00 + (codePoint & 0x3FF)));
        } else {
            units_.push_back(char16_t(codePoint));
        }
    }
}

String* JsonParser::tokenString()
{
    if (decoded_)
        return core_->newStringUTF16(units_.data(), int32_t(units_.size()));
    if (ascii_)
        return source_->substring(int32_t(runStart_), int32_t(runEnd_));
    return core_->newStringLatin1(reinterpret_cast<const char*>(bytes_ + runStart_), int32_t(runEnd_ - runStart_));
}

Atom JsonParser::parseValue()
{
    if (uintptr_t(__builtin_frame_address(0)) < core_->checkedStackLimit)
        core_->handleStackCheckFailure(toplevel_);
    Atom value;
    switch (token_) {
    case '"':
        value = tokenString()->toAtom();
        break;
    case '0':
        value = core_->doubleToAtom(number_);
        break;
    case 'n':
        value = kNullObjectAtom;
        break;
    case 't':
        value = kTrueAtom;
        break;
    case 'f':
        value = kFalseAtom;
        break;
    case '{':
        return parseObject();
    case '[':
        return parseArray();
    default:
        fail();
    }
    nextToken();
    return value;
}

Atom JsonParser::parseObject()
{
    VMObject* object = toplevel_->objectClass()->newInstance();
    nextToken();
    if (token_ == '}') {
        nextToken();
        return object->toAtom();
    }
    for (;;) {
        if (token_ != '"')
            fail();
        uint32_t index;
        bool isIndex;
        String* name = nullptr;
        if (decoded_) {
            isIndex = arrayIndexOf(units_.data(), units_.size(), index);
            if (!isIndex)
                name = core_->internStringUTF16(units_.data(), int32_t(units_.size()));
        } else {
            isIndex = arrayIndexOf(bytes_ + runStart_, runEnd_ - runStart_, index);
            if (!isIndex)
                name = core_->internStringUTF8(bytes_ + runStart_, int32_t(runEnd_ - runStart_));
        }
        nextToken();
        if (token_ != ':')
            fail();
        nextToken();
        Atom value = parseValue();
        if (isIndex)
            object->setUintProperty(index, value);
        else
            object->setAtomProperty(name->toAtom(), value);
        if (token_ == '}') {
            nextToken();
            return object->toAtom();
        }
        if (token_ != ',')
            fail();
        nextToken();
    }
}

Atom JsonParser::parseArray()
{
    auto* arrayClass = static_cast<ArrayClass*>(toplevel_->getClass(kClassArray));
    ArrayObject* array = arrayClass->newArray(0);
    nextToken();
    if (token_ == ']') {
        nextToken();
        return array->toAtom();
    }
    for (;;) {
        Atom value = parseValue();
        array->push(&value, 1);
        if (token_ == ']') {
            nextToken();
            return array->toAtom();
        }
        if (token_ != ',')
            fail();
        nextToken();
    }
}

} // namespace vm
