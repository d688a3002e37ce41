#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform::ns {

// One value of a property list (NSString, NSNumber, NSDate, NSData, NSArray, NSDictionary).
// Dates keep their ISO text; data keeps its decoded bytes.
class PropertyList
{
public:
    enum class Kind { string, integer, real, boolean, date, data, array, dictionary };
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;

    PropertyList() = default;
    static PropertyList string(std::string text);
    static PropertyList integer(int64_t value);
    static PropertyList real(double value);
    static PropertyList boolean(bool value);
    static PropertyList array(Array items = {});
    static PropertyList dictionary(Dictionary entries = {});

    Kind kind() const { return kind_; }
    bool isString() const { return kind_ == Kind::string; }
    // A string's or date's text, a data value's bytes.
    const std::string& text() const { return text_; }
    int64_t integerValue() const { return integer_; }
    double realValue() const { return real_; }
    const Array& items() const { return items_; }
    Array& items() { return items_; }
    const Dictionary& entries() const { return entries_; }
    Dictionary& entries() { return entries_; }
    // The entry of a dictionary, or null.
    const PropertyList* find(const std::string& key) const;

    // NSNumber/NSString boolValue: numbers are true when not zero; texts when they begin with
    // Y, y, T, t or a non-zero digit after optional blanks and sign.
    bool boolValue() const;
    // intValue: numbers truncated toward zero, texts read as a leading decimal number, else 0.
    int32_t intValue() const;

    // The XML form (XML 1.0 text with the property-list DOCTYPE).
    std::string toXml() const;
    // Reads an XML property list. False with "line N: reason" for malformed XML or an element
    // a property list cannot hold.
    static bool fromXml(const std::string& xml, PropertyList& out, std::string& error);

    bool operator==(const PropertyList&) const = default;

private:
    friend class PropertyListReader;

    Kind kind_ = Kind::string;
    std::string text_;
    int64_t integer_ = 0;
    double real_ = 0;
    bool boolean_ = false;
    Array items_;
    Dictionary entries_;
};

} // namespace platform::ns
