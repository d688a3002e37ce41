#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace render {

class NumberArraySource;
class PlayerBitmapData;
class PlayerFilter;

// The argument values of a first-generation filter class's constructor call, each converted by the
// player's own rules when asked for as a number, an integer, a flag or a string.
class LegacyArguments {
 public:
    virtual ~LegacyArguments() = default;
    virtual int32_t count() const = 0;
    virtual double number(int32_t index) const = 0;
    virtual int32_t integer(int32_t index) const = 0;
    virtual bool flag(int32_t index) const = 0;
    virtual std::string text(int32_t index) const = 0;
    // The elements of an array-like argument; null for any other value.
    virtual const NumberArraySource* numbers(int32_t index) const = 0;
    // An object argument's x and y properties as numbers; false when the argument is not an object.
    virtual bool point(int32_t index, double& x, double& y) const = 0;
    // The bitmap data of a bitmap-data object, made writable; null for any other value.
    virtual PlayerBitmapData* bitmapData(int32_t index) const = 0;
};

// A filter of kind 0 to 8 with its defaults, then the arguments in its constructor's order up to the
// first missing one; null for other kinds.
std::unique_ptr<PlayerFilter> makeLegacyFilter(int32_t kind, const LegacyArguments& arguments);

} // namespace render
