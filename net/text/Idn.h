#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

// Result codes of the host-name conversion; 0 is success.
enum IdnResult : int32_t {
    idnOk = 0,
    idnBadArgument = 1,
    idnFailed = 4,
    idnTooLong = 3,
    idnProhibited = 201,
    idnBidiEnds = 203,
    idnBidiMixed = 204,
    idnMapsToNothing = 208,
    idnBeyondUnicode = 209,
    idnNotStd3 = 300,
    idnHyphenEnd = 301,
    idnAlreadyEncoded = 302,
    idnBadLabelLength = 303,
    idnUnpairedSurrogate = 400,
};

// A Unicode host name in ASCII (ToASCII with Nameprep and Punycode). capacity is the output's
// size on entry and the result length on return; the output is zeroed first, not terminated.
// Answers 0 or 4, the detailed code going to error.
int32_t idnToAscii(const char16_t* units, int32_t count, char* output, int32_t* capacity, int32_t* error);
int32_t idnNameToAscii(const char16_t* units, int32_t count, char* output, int32_t* capacity);
int32_t idnLabelToAscii(const char16_t* units, int32_t count, char* output, int32_t* capacity);
int32_t nameprep(const char16_t* units, int32_t count, uint32_t* codePoints, int32_t* codePointCount);
int32_t punycodeEncode(const uint32_t* codePoints, int32_t count, char* output, int32_t* capacity);

} // namespace net
