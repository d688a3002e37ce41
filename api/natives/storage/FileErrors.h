#pragma once

#include <cstdint>

// The error ids the file classes and their streams raise.
namespace api::fileerror {

inline constexpr int32_t kInvalidParameter = 2004;
inline constexpr int32_t kIndexOutOfBounds = 2006;
inline constexpr int32_t kNullParameter = 2007;
inline constexpr int32_t kNotAvailable = 2014;
inline constexpr int32_t kNoStreamOpen = 2029;
inline constexpr int32_t kCallSequence = 2037;
inline constexpr int32_t kFileIOError = 2038;
inline constexpr int32_t kOneDialog = 2041;
inline constexpr int32_t kIllegalPath = 3000;
inline constexpr int32_t kAccessDenied = 3001;
inline constexpr int32_t kDoesNotExist = 3003;
inline constexpr int32_t kInsufficientSpace = 3004;
inline constexpr int32_t kInsufficientResources = 3005;
inline constexpr int32_t kNotADirectory = 3007;
inline constexpr int32_t kDestinationHoldsSource = 3014;

} // namespace api::fileerror
