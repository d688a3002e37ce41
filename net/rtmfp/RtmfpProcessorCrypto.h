#pragma once

namespace net {

// Whether the cipher and the hash run on the processor's AES and SHA-256 instructions. They do
// wherever the processor has them; turning them off (tests) reaches the portable rounds anywhere.
bool rtmfpHasAesInstructions();
bool rtmfpHasShaInstructions();
void rtmfpUseProcessorCrypto(bool enabled);

} // namespace net
