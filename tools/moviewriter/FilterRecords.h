#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

class DescriptionLine;
class TagBody;

// The filter records of a placement's filter list by name, for the writer and the inspector alike:
//   dropshadow color C blurx N blury N angle N distance N strength N [inner] [knockout] [composite] passes N
//   blur blurx N blury N passes N
//   glow color C blurx N blury N strength N [inner] [knockout] [composite] passes N
//   bevel shadow C highlight C blurx N blury N angle N distance N strength N [inner] [knockout] [composite] [ontop] passes N
//   gradientglow | gradientbevel stops R:C... blurx N blury N angle N distance N strength N [flags as bevel] passes N
//   convolution kernel X Y V... divisor N bias N default C [clamp] [preservealpha]
//   colormatrix values V1 ... V20
// Blurs, angles (radians) and distances are 16.16 fixed point, strengths 8.8, kernels, divisors,
// biases and matrix values single floats. Fields come in any order; an absent one is 0, except
// passes and strength (1) and the divisor (1).
class FilterRecords {
public:
    // One filter from the line's words: the kind, then its fields up to the first word that is not
    // one; the id byte and the record go to `out`.
    static void write(DescriptionLine& words, TagBody& out);
    // The words of the filter whose id byte is at `at`, advancing `at` past its record; false when
    // the id is unknown or the record does not end by `end`.
    static bool print(const uint8_t* data, size_t end, size_t& at, std::string& text);
};

} // namespace tools
