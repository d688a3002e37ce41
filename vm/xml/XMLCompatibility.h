#pragma once

namespace vm {

// The XML switches of CompatibilityFlags, as bit numbers of its first word.
constexpr int kXmlTextForNonXmlValuesBit = 0;
constexpr int kXmlKeepsNulCharsBit = 7;
constexpr int kXmlStrictEndTagsBit = 14;
// In the second word (bit 0x10), which CompatibilityFlags::bit numbers from 16.
constexpr int kXmlDetachBeforeInsertBit = 20;

} // namespace vm
