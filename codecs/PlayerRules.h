#pragma once

#include <cstdint>

namespace codecs {

// What the decoders ask of the player: the content version they switch on and the bitmap size it
// allows. The player overrides both; the base answers for a fixed content version.
class PlayerRules {
 public:
  explicit PlayerRules(int32_t swfVersion) : swfVersion_(swfVersion) {}
  virtual ~PlayerRules() = default;

  virtual int32_t swfVersion() const { return swfVersion_; }
  virtual bool isBitmapSizeAllowed(int32_t width, int32_t height) const;

 private:
  int32_t swfVersion_;
};

}  // namespace codecs
