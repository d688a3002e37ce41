#include "platform/host/foundation/PropertyList.h"

#include "platform/host/foundation/XmlParser.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace platform::ns {

PropertyList PropertyList::string(std::string text)
{
    PropertyList value;
    value.kind_ = Kind::string;
    value.text_ = std::move(text);
    return value;
}

PropertyList PropertyList::integer(int64_t number)
{
    PropertyList value;
    value.kind_ = Kind::integer;
    value.integer_ = number;
    return value;
}

PropertyList PropertyList::real(double number)
{
    PropertyList value;
    value.kind_ = Kind::real;
    value.real_ = number;
    return value;
}

PropertyList PropertyList::boolean(bool flag)
{
    PropertyList value;
    value.kind_ = Kind::boolean;
    value.boolean_ = flag;
    return value;
}

PropertyList PropertyList::array(Array items)
{
    PropertyList value;
    value.kind_ = Kind::array;
    value.items_ = std::move(items);
    return value;
}

PropertyList PropertyList::dictionary(Dictionary entries)
{
    PropertyList value;
    value.kind_ = Kind::dictionary;
    value.entries_ = std::move(entries);
    return value;
}

const PropertyList* PropertyList::find(const std::string& key) const
{
    if (kind_ != Kind::dictionary)
        return nullptr;
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

namespace {

int32_t clampToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

} // namespace

bool PropertyList::boolValue() const
{
    switch (kind_) {
    case Kind::boolean:
        return boolean_;
    case Kind::integer:
        return integer_ != 0;
    case Kind::real:
        return real_ != 0;
    case Kind::string: {
        size_t i = 0;
        while (i < text_.size() && std::isspace(static_cast<unsigned char>(text_[i])))
            ++i;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-'))
            ++i;
        while (i < text_.size() && text_[i] == '0')
            ++i;
        if (i == text_.size())
            return false;
        char c = text_[i];
        return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
    }
    default:
        return false;
    }
}

int32_t PropertyList::intValue() const
{
    switch (kind_) {
    case Kind::boolean:
        return boolean_ ? 1 : 0;
    case Kind::integer:
        return clampToInt32(double(integer_));
    case Kind::real:
        return clampToInt32(real_);
    case Kind::string:
        return clampToInt32(std::strtod(text_.c_str(), nullptr));
    default:
        return 0;
    }
}

namespace {

std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(const std::string& bytes)
{
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t word = uint32_t(uint8_t(bytes[i])) << 16;
        size_t count = std::min<size_t>(3, bytes.size() - i);
        if (count > 1)
            word |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (count > 2)
            word |= uint8_t(bytes[i + 2]);
        for (size_t k = 0; k < 4; ++k)
            out += k <= count ? kBase64[(word >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

bool fromBase64(const std::string& text, std::string& out)
{
    uint32_t word = 0;
    int bits = 0;
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '=')
            continue;
        const char* at = std::strchr(kBase64, c);
        if (!at || c == '\0')
            return false;
        word = (word << 6) | uint32_t(at - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((word >> bits) & 0xFF);
        }
    }
    return true;
}

void write(const PropertyList& value, std::string& out, int depth)
{
    std::string indent(size_t(depth), '\t');
    switch (value.kind()) {
    case PropertyList::Kind::string:
        out += indent + "<string>" + escape(value.text()) + "</string>\n";
        break;
    case PropertyList::Kind::integer:
        out += indent + "<integer>" + std::to_string(value.integerValue()) + "</integer>\n";
        break;
    case PropertyList::Kind::real: {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", value.realValue());
        out += indent + "<real>" + number + "</real>\n";
        break;
    }
    case PropertyList::Kind::boolean:
        out += indent + (value.boolValue() ? "<true/>\n" : "<false/>\n");
        break;
    case PropertyList::Kind::date:
        out += indent + "<date>" + escape(value.text()) + "</date>\n";
        break;
    case PropertyList::Kind::data:
        out += indent + "<data>" + toBase64(value.text()) + "</data>\n";
        break;
    case PropertyList::Kind::array:
        out += indent + "<array>\n";
        for (const PropertyList& item : value.items())
            write(item, out, depth + 1);
        out += indent + "</array>\n";
        break;
    case PropertyList::Kind::dictionary:
        out += indent + "<dict>\n";
        for (const auto& [key, item] : value.entries()) {
            out += indent + "\t<key>" + escape(key) + "</key>\n";
            write(item, out, depth + 1);
        }
        out += indent + "</dict>\n";
        break;
    }
}

} // namespace

std::string PropertyList::toXml() const
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                      "<plist version=\"1.0\">\n";
    write(*this, out, 0);
    out += "</plist>\n";
    return out;
}

// Builds values from the element events: containers on a stack, leaves from their text.
class PropertyListReader final : public XmlParser::Delegate
{
public:
    PropertyList root;
    bool haveRoot = false;

    void startElement(const std::string& name, const XmlParser::Attributes&) override
    {
        text_.clear();
        if (inLeaf_)
            return fail(name + " inside a value");
        if (name == "plist") {
            if (sawPlist_ || !stack_.empty())
                return fail("nested plist element");
            sawPlist_ = true;
            return;
        }
        if (!sawPlist_)
            return fail("the root element must be plist, not " + name);
        if (name == "key") {
            if (stack_.empty() || stack_.back().value.kind() != PropertyList::Kind::dictionary || stack_.back().key)
                return fail("key outside a dictionary or after another key");
            inLeaf_ = true;
            return;
        }
        if (name == "dict" || name == "array") {
            beginValue();
            stack_.push_back({name == "dict" ? PropertyList::dictionary() : PropertyList::array(), {}, pendingKey_});
            pendingKey_.reset();
            return;
        }
        static const char* const kLeaves[] = {"string", "integer", "real", "true", "false", "date", "data"};
        for (const char* leaf : kLeaves) {
            if (name == leaf) {
                beginValue();
                inLeaf_ = true;
                return;
            }
        }
        fail("unknown element " + name);
    }

    void endElement(const std::string& name) override
    {
        if (name == "plist")
            return;
        if (name == "key") {
            inLeaf_ = false;
            stack_.back().key = text_;
            return;
        }
        if (name == "dict" || name == "array") {
            Open open = std::move(stack_.back());
            stack_.pop_back();
            if (open.key)
                return fail("key without a value");
            pendingKey_ = open.outerKey;
            return finishValue(std::move(open.value));
        }
        inLeaf_ = false;
        PropertyList value;
        if (name == "string") {
            value = PropertyList::string(text_);
        } else if (name == "integer") {
            char* end = nullptr;
            errno = 0;
            long long number = std::strtoll(text_.c_str(), &end, 10);
            if (end == text_.c_str() || *end != '\0' || errno == ERANGE)
                return fail("bad integer '" + text_ + "'");
            value = PropertyList::integer(number);
        } else if (name == "real") {
            char* end = nullptr;
            double number = std::strtod(text_.c_str(), &end);
            if (end == text_.c_str() || *end != '\0')
                return fail("bad real '" + text_ + "'");
            value = PropertyList::real(number);
        } else if (name == "true" || name == "false") {
            value = PropertyList::boolean(name == "true");
        } else if (name == "date") {
            value.kind_ = PropertyList::Kind::date;
            value.text_ = text_;
        } else {
            value.kind_ = PropertyList::Kind::data;
            if (!fromBase64(text_, value.text_))
                return fail("bad base64 data");
        }
        finishValue(std::move(value));
    }

    void characters(const std::string& text) override { text_ += text; }

private:
    struct Open
    {
        PropertyList value;
        std::optional<std::string> key;
        std::optional<std::string> outerKey;
    };

    void fail(const std::string& reason) { XmlParser::abort(*this, reason); }

    void beginValue()
    {
        if (!stack_.empty() && stack_.back().value.kind() == PropertyList::Kind::dictionary) {
            if (!stack_.back().key)
                return fail("dictionary value without a key");
            pendingKey_ = stack_.back().key;
            stack_.back().key.reset();
        }
    }

    void finishValue(PropertyList value)
    {
        if (stack_.empty()) {
            if (haveRoot)
                return fail("more than one root value");
            root = std::move(value);
            haveRoot = true;
            return;
        }
        PropertyList& container = stack_.back().value;
        if (container.kind() == PropertyList::Kind::array)
            container.items().push_back(std::move(value));
        else
            container.entries()[*pendingKey_] = std::move(value);
        pendingKey_.reset();
    }

    std::vector<Open> stack_;
    std::optional<std::string> pendingKey_;
    std::string text_;
    bool sawPlist_ = false;
    bool inLeaf_ = false;
};

bool PropertyList::fromXml(const std::string& xml, PropertyList& out, std::string& error)
{
    PropertyListReader reader;
    int line = 0;
    std::string reason;
    if (!XmlParser::parse(xml, reader, reason, line)) {
        error = "line " + std::to_string(line) + ": " + reason;
        return false;
    }
    if (!reader.haveRoot) {
        error = "line 1: no value in the property list";
        return false;
    }
    out = std::move(reader.root);
    return true;
}

} // namespace platform::ns
