#pragma once

#include <cstdint>

// The check a script-built POST body must pass when it declares a multipart content type: a
// well-formed body of plain form fields only (no file parts, no nested multipart, no stray
// line ends, nothing after the delimiters).
namespace player {

class SkellanString;

// True when the request must be refused.
bool checkMultipartFormData(const char* contentType, const char* body, std::int32_t length);

// 1 found, 0 none, negative on a pattern error.
int extractMultipartBoundary(const char* contentType, SkellanString& boundary);
// Positive when the delimiters are used correctly, 0 when not, negative on error.
int checkBoundaryUse(const char* body, std::int32_t length, const char* quotedBoundary, const SkellanString& boundary);
// Positive when the part is a plain field, 0 when not, negative on error.
int checkMultipartPart(const char* part, std::int32_t length);
// Positive when every CR is followed by LF and every LF follows a CR, 0 otherwise.
int hasBareLineBreak(const char* header, std::int32_t length);

}  // namespace player
