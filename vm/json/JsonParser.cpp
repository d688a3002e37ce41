#include "vm/json/JsonParser.h"
#include "vm/json/JsonText.h"

#include "vm/abc/AtomHashtable.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/NumberParser.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace vm {

namespace {

constexpr int32_t kSyntaxErrorClass = 23;
constexpr int32_t kInvalidJsonInput = 1132;

template <class Unit>
bool isDigit(Unit c)
{
    return c >= '0' && c <= '9';
}

template <class Unit>
bool isSpace(Unit c)
{
    return c <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}

// The punctuation that follows a key or a member.
constexpr auto kFollowingPunctuation = [] {
    std::array<bool, 128> table {};
    for (char c : {',', ':', '}', ']'})
        table[size_t(c)] = true;
    return table;
}();

// The value of eight ASCII digits read as one word, or false when one of the bytes is no digit:
// a byte is a digit when its high nibble is 3 and adding 6 leaves it so.
bool eightDigits(const uint8_t* chars, uint32_t& value)
{
    uint64_t word;
    std::memcpy(&word, chars, 8);
    constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
    if (((word & kHighNibbles) | (((word + 0x0606060606060606ull) & kHighNibbles) >> 4)) != 0x3333333333333333ull)
        return false;
    word -= 0x3030303030303030ull;
    // Pairs of digits, then pairs of pairs, the first digit the most significant (little-endian bytes).
    word = word * 10 + (word >> 8);
    constexpr uint64_t kLowBytes = 0x000000FF000000FFull;
    word = ((word & kLowBytes) * (100 + (1000000ull << 32)) + ((word >> 16) & kLowBytes) * (1 + (10000ull << 32))) >> 32;
    value = uint32_t(word);
    return true;
}

template <class Unit>
int32_t hexValue(Unit c)
{
    if (c >= '0' && c <= '9')
        return int32_t(c - '0');
    if (c >= 'a' && c <= 'f')
        return int32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int32_t(c - 'A' + 10);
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

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr uint64_t kLargestExactMantissa = uint64_t(1) << 53;

// Reads the source's characters where they lie (Latin-1 bytes or UTF-16 units), so a string
// without escapes becomes a window into the source and a key is interned without a copy.
template <class Unit>
class JsonScanner {
public:
    JsonScanner(Toplevel* toplevel, String* source, const Unit* chars)
        : toplevel_(toplevel), core_(toplevel->core()), source_(source), chars_(chars),
          length_(uint32_t(source->length()))
    {
    }

    Atom parse()
    {
        nextToken();
        Atom result = parseValue();
        if (token_ != 0)
            fail();
        return result;
    }

private:
    [[noreturn]] void fail() { toplevel_->throwError(kSyntaxErrorClass, kInvalidJsonInput); }

    // The current token: '"' string, '0' number, 'n' 't' 'f', punctuation, 0 at the end. Text made
    // by a program puts the punctuation after a member or key right at the position: that case is
    // taken inline.
    [[gnu::always_inline]] void nextToken()
    {
        if (position_ < length_) {
            Unit c = chars_[position_];
            if (c < 128 && kFollowingPunctuation[c]) {
                token_ = uint8_t(c);
                ++position_;
                return;
            }
        }
        scanToken();
    }

    void scanToken()
    {
        uint32_t position = position_;
        while (position < length_ && isSpace(chars_[position]))
            ++position;
        position_ = position;
        if (position >= length_) {
            token_ = 0;
            return;
        }
        Unit c = chars_[position_];
        switch (c) {
        case '{':
        case '}':
        case '[':
        case ']':
        case ',':
        case ':':
            token_ = uint8_t(c);
            ++position_;
            return;
        case 'n':
            matchWord("null", 4);
            token_ = 'n';
            return;
        case 't':
            matchWord("true", 4);
            token_ = 't';
            return;
        case 'f':
            matchWord("false", 5);
            token_ = 'f';
            return;
        case '"':
            scanString();
            token_ = '"';
            return;
        default:
            if (c == '-' || isDigit(c)) {
                scanNumber();
                token_ = '0';
                return;
            }
            fail();
        }
    }

    void matchWord(const char* word, uint32_t length)
    {
        if (length_ - position_ < length)
            fail();
        for (uint32_t i = 0; i < length; ++i) {
            if (chars_[position_ + i] != Unit(word[i]))
                fail();
        }
        position_ += length;
    }

    // The count of the digits at the position, at least one, taken into mantissa as they are read
    // (exactly while there are at most 19 of them in all).
    uint32_t scanDigits(uint64_t& mantissa)
    {
        uint32_t first = position_;
        uint32_t position = first;
        uint64_t value = mantissa;
        if constexpr (sizeof(Unit) == 1) {
            uint32_t eight;
            while (length_ - position >= 8 && eightDigits(chars_ + position, eight)) {
                value = value * 100000000 + eight;
                position += 8;
            }
        }
        while (position < length_ && isDigit(chars_[position])) {
            value = value * 10 + uint32_t(chars_[position] - '0');
            ++position;
        }
        if (position == first)
            fail();
        position_ = position;
        mantissa = value;
        return position - first;
    }

    // Out of line: the registers its digits need would otherwise be saved around every token.
    [[gnu::noinline]] void scanNumber()
    {
        uint32_t start = position_;
        bool negative = chars_[position_] == '-';
        if (negative)
            ++position_;
        uint64_t mantissa = 0;
        uint32_t integerDigits = scanDigits(mantissa);
        uint32_t fractionDigits = 0;
        if (position_ < length_ && chars_[position_] == '.') {
            ++position_;
            fractionDigits = scanDigits(mantissa);
        }
        bool exponent = position_ < length_ && (chars_[position_] == 'e' || chars_[position_] == 'E');
        if (exponent) {
            ++position_;
            if (position_ < length_ && (chars_[position_] == '+' || chars_[position_] == '-'))
                ++position_;
            uint64_t unused = 0;
            scanDigits(unused);
        }
        // Digits up to 2^53 with at most 22 after the point are an exact integer divided by an exact
        // power of ten: a single correctly rounded operation, so the same double the full decimal
        // reader gives. That covers the 16 digits most doubles print with. 19 digits fit 64 bits.
        if (!exponent && integerDigits + fractionDigits <= 19 && fractionDigits <= 22
            && mantissa <= kLargestExactMantissa) {
            double value = double(mantissa) / kExactPowersOfTen[fractionDigits];
            number_ = negative ? -value : value;
            return;
        }
        number_ = stringToNumber(numberText(start, position_ - start), false);
    }

    NumberText numberText(uint32_t start, uint32_t length) const
    {
        if constexpr (sizeof(Unit) == 1)
            return NumberText::latin1(reinterpret_cast<const char*>(chars_ + start), int32_t(length));
        else
            return NumberText::utf16(chars_ + start, int32_t(length));
    }

    // Most strings of a document hold no escape: they end at the first stop byte, a quote.
    void scanString()
    {
        uint32_t start = ++position_;
        uint32_t end = skipPlainText(start);
        runStart_ = start;
        escaped_ = false;
        if (end < length_ && chars_[end] == '"') {
            runEnd_ = end;
            position_ = end + 1;
            return;
        }
        runEnd_ = findEscapedEnd(end);
        escaped_ = true;
        decoded_ = false;
        position_ = runEnd_ + 1;
    }

    // The closing quote of a string with escapes, found from the first stop byte. The text is
    // decoded only when it is used, and a value seen before is not decoded again. Escapes often
    // follow each other: the unit after one is read before a run of plain text is skipped.
    [[gnu::noinline]] uint32_t findEscapedEnd(uint32_t end)
    {
        for (;;) {
            if (end >= length_ || chars_[end] < 0x20)
                fail();
            if (chars_[end] == '"')
                return end;
            if (chars_[end] != '\\') {
                end = skipPlainText(end + 1);
                continue;
            }
            // A backslash and the unit it escapes; the digits of a u-escape read as plain text here.
            if (length_ - end < 2)
                fail();
            end += 2;
        }
    }

    // The decoded text is never longer than its source, so it is written straight into a buffer
    // sized once, and narrowed only until a unit needs 16 bits.
    [[gnu::noinline]] void decode()
    {
        if (decoded_)
            return;
        decoded_ = true;
        uint32_t start = runStart_;
        uint32_t end = runEnd_;
        wide_ = sizeof(Unit) == 2;
        uint32_t position = start;
        size_t written = 0;
        if constexpr (sizeof(Unit) == 1) {
            narrow_.resize(end - start);
            char* out = narrow_.data();
            bool widen = decodeInto(position, end, out);
            written = size_t(out - narrow_.data());
            narrow_.resize(written);
            if (!widen)
                return;
            wide_ = true;
            units_.resize(written + (end - position));
            std::transform(narrow_.begin(), narrow_.end(), units_.begin(), [](char c) { return char16_t(uint8_t(c)); });
        } else {
            units_.resize(end - start);
        }
        char16_t* out = units_.data() + written;
        decodeInto(position, end, out);
        units_.resize(size_t(out - units_.data()));
    }

    // Decodes the string text from position to end into out. With 8-bit output it stops at an
    // escape of a unit above 0xFF, with position at that escape, and answers true.
    template <class Out>
    bool decodeInto(uint32_t& position, uint32_t end, Out*& out)
    {
        while (position < end) {
            // The end was found through every escape, so only a backslash or a lone surrogate
            // stops a run here.
            uint32_t stop = skipPlainText(position);
            if constexpr (sizeof(Out) == sizeof(Unit)) {
                std::memcpy(out, chars_ + position, (stop - position) * sizeof(Unit));
                out += stop - position;
            } else {
                for (uint32_t i = position; i < stop; ++i)
                    *out++ = Out(chars_[i]);
            }
            position = stop;
            if (position == end)
                return false;
            if (chars_[position] != '\\') {
                *out++ = Out(0xFFFD);
                ++position;
                continue;
            }
            uint32_t next = position + 2;
            char16_t unit;
            switch (chars_[position + 1]) {
            case '"':
                unit = u'"';
                break;
            case '\\':
                unit = u'\\';
                break;
            case '/':
                unit = u'/';
                break;
            case 'b':
                unit = u'\b';
                break;
            case 'f':
                unit = u'\f';
                break;
            case 'n':
                unit = u'\n';
                break;
            case 'r':
                unit = u'\r';
                break;
            case 't':
                unit = u'\t';
                break;
            case 'u': {
                if (end - next < 4)
                    fail();
                uint32_t value = 0;
                for (uint32_t i = 0; i < 4; ++i) {
                    int32_t digit = hexValue(chars_[next + i]);
                    if (digit < 0)
                        fail();
                    value = value << 4 | uint32_t(digit);
                }
                next += 4;
                unit = char16_t(value);
                break;
            }
            default:
                fail();
            }
            if (sizeof(Out) == 1 && unit > 0xFF)
                return true;
            *out++ = Out(unit);
            position = next;
        }
        return false;
    }

    // The end of the run of string text from position that needs no decoding. A surrogate without
    // its partner needs it: text read as UTF-8 holds U+FFFD there.
    uint32_t skipPlainText(uint32_t position) const
    {
        if constexpr (sizeof(Unit) == 1) {
            while (length_ - position >= 8) {
                uint64_t word;
                std::memcpy(&word, chars_ + position, 8);
                if (uint64_t stops = jsonStringStopBytes(word))
                    return position + uint32_t(__builtin_ctzll(stops) >> 3);
                position += 8;
            }
        }
        while (position < length_) {
            Unit c = chars_[position];
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            if constexpr (sizeof(Unit) == 2) {
                if ((c & 0xF800) == 0xD800) {
                    if (c >= 0xDC00 || length_ - position < 2 || (chars_[position + 1] & 0xFC00) != 0xDC00)
                        break;
                    ++position;
                }
            }
            ++position;
        }
        return position;
    }

    // A document repeats short values (names of kinds, flags, tags) as well as keys: a recent
    // String of the same text serves again, since a String is never changed.
    String* tokenString()
    {
        if (escaped_)
            return escapedString();
        uint64_t word = runWord();
        return recentValue(chars_ + runStart_, runEnd_ - runStart_, runHash(word), word,
                           [&] { return source_->substring(int32_t(runStart_), int32_t(runEnd_)); });
    }

    // A value with escapes is known by its source text: the same text decodes to the same String.
    String* escapedString()
    {
        uint32_t length = runEnd_ - runStart_;
        if (length > kLongestRecentValue) {
            decode();
            return decodedString();
        }
        RecentEscaped& recent = recentEscaped_[runHash(runWord()) >> (32 - kRecentEscapedBits)];
        if (recent.string && recent.length == length
            && std::equal(chars_ + runStart_, chars_ + runEnd_, chars_ + recent.start))
            return recent.string;
        decode();
        recent = {runStart_, length, decodedString()};
        return recent.string;
    }

    String* decodedString()
    {
        if (!wide_) {
            auto* chars = reinterpret_cast<const uint8_t*>(narrow_.data());
            uint32_t length = uint32_t(narrow_.size());
            return recentValue(chars, length, textHash(chars, length), kNoWord,
                               [&] { return core_->newStringLatin1(narrow_.data(), int32_t(length)); });
        }
        uint32_t length = uint32_t(units_.size());
        return recentValue(units_.data(), length, textHash(units_.data(), length), kNoWord,
                           [&] { return core_->newStringUTF16(units_.data(), int32_t(length)); });
    }

    // The recent String of the text, or a new one from make; word as runWord gives it, or kNoWord.
    template <class Char, class Make>
    String* recentValue(const Char* chars, uint32_t length, uint32_t hash, uint64_t word, Make make)
    {
        if (length > kLongestRecentValue)
            return make();
        RecentText& recent = recentValues_[hash >> (32 - kRecentValueBits)];
        if (!holds(recent, chars, length, word))
            recent = {make(), word};
        return recent.string;
    }

    String* internDecodedText()
    {
        decode();
        if (!wide_)
            return core_->internStringLatin1(narrow_.data(), int32_t(narrow_.size()));
        return core_->internStringUTF16(units_.data(), int32_t(units_.size()));
    }

    // Spread over all 32 bits, so the top ones pick a cache entry.
    template <class Char>
    static uint32_t textHash(const Char* chars, uint32_t length)
    {
        uint32_t hash = length;
        for (uint32_t i = 0; i < length; ++i)
            hash = hash * 31 + chars[i];
        return hash * 0x9E3779B1u;
    }

    // A text as one word, compared in one step without reading a String: a run holds no zero
    // byte (control characters are escaped), so its word also tells its length. All ones stands
    // for no word; a text of eight 0xFF bytes, which reads so too, is compared in full.
    static constexpr uint64_t kNoWord = ~uint64_t(0);
    struct RecentText {
        String* string;
        uint64_t word;
    };

    // The run of the last string token as one word: for a narrow source, a run of at most eight
    // bytes with eight bytes to read from its start (the short texts keys and repeated values are).
    uint64_t runWord() const
    {
        if constexpr (sizeof(Unit) == 1) {
            uint32_t length = runEnd_ - runStart_;
            if (length <= 8 && length_ - runStart_ >= 8) {
                uint64_t word;
                std::memcpy(&word, chars_ + runStart_, 8);
                return length < 8 ? word & ((uint64_t(1) << (8 * length)) - 1) : word;
            }
        }
        return kNoWord;
    }

    // The hash of the run, given its word. A longer run of a narrow source is read eight bytes at
    // a time where the source has room: its first eight and last eight.
    uint32_t runHash(uint64_t word) const
    {
        const Unit* chars = chars_ + runStart_;
        uint32_t length = runEnd_ - runStart_;
        if constexpr (sizeof(Unit) == 1) {
            if (word == kNoWord && length > 8 && length_ - runStart_ >= 8) {
                uint64_t last;
                std::memcpy(&word, chars, 8);
                std::memcpy(&last, chars + length - 8, 8);
                word ^= (last + length) * 0xC2B2AE3D27D4EB4Full;
            }
        }
        if (word != kNoWord)
            return uint32_t(((word ^ length) * 0x9E3779B97F4A7C15ull) >> 32);
        return textHash(chars, length);
    }

    template <class Char>
    static bool holds(const RecentText& recent, const Char* chars, uint32_t length, uint64_t word)
    {
        if (!recent.string)
            return false;
        if (word != kNoWord)
            return recent.word == word;
        return sameText(recent.string, chars, length);
    }

    // A document repeats a few keys: the recent ones are compared where they lie instead of
    // being hashed and looked up in the intern table again. Several ways per set, so the keys
    // of a document that share a set do not evict each other at every object. Null when the
    // run without escapes is none of them; set is then where it would go.
    String* recentKey(uint64_t word, RecentText*& set)
    {
        const Unit* chars = chars_ + runStart_;
        uint32_t length = runEnd_ - runStart_;
        set = recentKeys_[runHash(word) >> (32 - kRecentKeySetBits)];
        for (uint32_t way = 0; way < kRecentKeyWays; ++way) {
            if (holds(set[way], chars, length, word))
                return set[way].string;
        }
        return nullptr;
    }

    // The run without escapes interned and made the newest recent key of its set.
    String* internRecentKey(uint64_t word, RecentText* set)
    {
        const Unit* chars = chars_ + runStart_;
        uint32_t length = runEnd_ - runStart_;
        std::copy_backward(set, set + kRecentKeyWays - 1, set + kRecentKeyWays);
        String* key;
        if constexpr (sizeof(Unit) == 1)
            key = core_->internStringLatin1(reinterpret_cast<const char*>(chars), int32_t(length));
        else
            key = core_->internStringUTF16(chars, int32_t(length));
        set[0] = {key, word};
        return key;
    }

    template <class Char>
    static bool sameText(String* text, const Char* chars, uint32_t length)
    {
        if (uint32_t(text->length()) != length)
            return false;
        // Keys and repeated values are short: a call to memcmp costs more than the comparison.
        if (text->is8Bit()) {
            const uint8_t* own = text->chars8();
            for (uint32_t i = 0; i < length; ++i) {
                if (own[i] != chars[i])
                    return false;
            }
            return true;
        }
        return std::equal(chars, chars + length, text->chars16());
    }

    bool tokenIndex(uint32_t& index)
    {
        if (!escaped_)
            return arrayIndexOf(chars_ + runStart_, runEnd_ - runStart_, index);
        decode();
        if (!wide_)
            return arrayIndexOf(reinterpret_cast<const uint8_t*>(narrow_.data()), narrow_.size(), index);
        return arrayIndexOf(units_.data(), units_.size(), index);
    }

    // Before each value. A container checks once, at its start in its own frame, for itself and for
    // all the values without others that it reads there: the stack position is the same for each,
    // and so is the answer.
    [[gnu::always_inline]] void checkStack()
    {
        if (uintptr_t(__builtin_frame_address(0)) < core_->checkedStackLimit)
            core_->handleStackCheckFailure(toplevel_);
    }

    Atom parseValue()
    {
        if (token_ == '{')
            return parseObject();
        if (token_ == '[')
            return parseArray();
        checkStack();
        return scalarValue();
    }

    // A member or an element: one that holds no other is read in its container's loop, without a
    // call of its own.
    Atom containedValue() { return token_ == '{' || token_ == '[' ? parseValue() : scalarValue(); }

    [[gnu::always_inline]] Atom scalarValue()
    {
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
        default:
            fail();
        }
        nextToken();
        return value;
    }

    // Members wait on the native stack, where the collector finds them, and enter their container
    // a batch at a time: its storage is sized once per batch instead of grown member by member.
    static constexpr int kBatch = 32;

    // The table key of the last string token: an index key as the object's index store makes
    // it, any other name interned. Only names become recent keys, so a recent one needs no test
    // for an index.
    Atom memberKey()
    {
        uint32_t index;
        if (escaped_) {
            if (tokenIndex(index))
                return VMObject::indexKey(core_, index);
            return internDecodedText()->toAtom();
        }
        uint64_t word = runWord();
        RecentText* set;
        if (String* key = recentKey(word, set))
            return key->toAtom();
        if (tokenIndex(index))
            return VMObject::indexKey(core_, index);
        return internRecentKey(word, set)->toAtom();
    }

    // The object is made with its first batch of members in its table, at their size.
    Atom parseObject()
    {
        checkStack();
        ClassClosure* objectClass = toplevel_->objectClass();
        nextToken();
        if (token_ == '}') {
            nextToken();
            return VMObject::create(objectClass->instanceVTable(), objectClass->prototype())->toAtom();
        }
        VMObject* object = nullptr;
        Atom pairs[2 * kBatch];
        int count = 0;
        for (;;) {
            if (token_ != '"')
                fail();
            pairs[2 * count] = memberKey();
            nextToken();
            if (token_ != ':')
                fail();
            nextToken();
            pairs[2 * count + 1] = containedValue();
            bool end = token_ == '}';
            if (++count == kBatch || end) {
                if (object)
                    object->tableIfAny()->addPairs(pairs, count, toplevel_);
                else
                    object = VMObject::createWithProperties(objectClass->instanceVTable(), objectClass->prototype(),
                                                            pairs, count);
                count = 0;
            }
            if (end) {
                nextToken();
                return object->toAtom();
            }
            if (token_ != ',')
                fail();
            nextToken();
        }
    }

    Atom parseArray()
    {
        checkStack();
        auto* arrayClass = static_cast<ArrayClass*>(toplevel_->getClass(kClassArray));
        nextToken();
        if (token_ == ']') {
            nextToken();
            return arrayClass->newArray(0)->toAtom();
        }
        ArrayObject* array = nullptr;
        Atom values[kBatch];
        uint32_t count = 0;
        for (;;) {
            values[count] = containedValue();
            bool end = token_ == ']';
            if (++count == kBatch || end) {
                if (array)
                    array->push(values, count);
                else
                    array = arrayClass->newArrayFromValues(values, count);
                count = 0;
            }
            if (end) {
                nextToken();
                return array->toAtom();
            }
            if (token_ != ',')
                fail();
            nextToken();
        }
    }

    Toplevel* toplevel_;
    VMCore* core_;
    String* source_;
    const Unit* chars_;
    uint32_t length_;
    uint32_t position_ = 0;
    uint8_t token_ = 0;
    // The last string token: a run of the source between its quotes, with its decoded text once
    // decoded when it had escapes. A narrow source's text is decoded to bytes until a unit needs
    // 16 bits, so it is not widened only to be narrowed again.
    uint32_t runStart_ = 0;
    uint32_t runEnd_ = 0;
    bool escaped_ = false;
    bool decoded_ = false;
    bool wide_ = false;
    std::string narrow_;
    std::u16string units_;
    double number_ = 0;
    // Interned keys by a hash of their text; on the native stack, where the collector finds them.
    // The caches stay small: the first check of the stack's depth comes after them.
    static constexpr uint32_t kRecentKeySetBits = 4;
    static constexpr uint32_t kRecentKeyWays = 4;
    RecentText recentKeys_[1u << kRecentKeySetBits][kRecentKeyWays] = {};
    // Values by a hash of their text, likewise; longer texts rarely repeat and are not compared.
    static constexpr uint32_t kRecentValueBits = 4;
    static constexpr uint32_t kLongestRecentValue = 32;
    RecentText recentValues_[1u << kRecentValueBits] = {};
    // Values with escapes by a hash of their source text, which is compared where it lies.
    struct RecentEscaped {
        uint32_t start;
        uint32_t length;
        String* string;
    };
    static constexpr uint32_t kRecentEscapedBits = 3;
    RecentEscaped recentEscaped_[1u << kRecentEscapedBits] = {};
};

} // namespace

JsonParser::JsonParser(Toplevel* toplevel, String* source) : toplevel_(toplevel), source_(source)
{
}

Atom JsonParser::parse()
{
    if (source_->is8Bit())
        return JsonScanner<uint8_t>(toplevel_, source_, source_->chars8()).parse();
    return JsonScanner<char16_t>(toplevel_, source_, source_->chars16()).parse();
}

} // namespace vm
