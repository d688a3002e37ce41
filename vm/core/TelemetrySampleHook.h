#pragma once

namespace vm {

// The player's telemetry sampler as the core sees it: its ticker sets the core's sample request,
// and the core's next safe point hands it the running stack.
class TelemetrySampleHook {
public:
    virtual void takeSample() = 0;

protected:
    ~TelemetrySampleHook() = default;
};

} // namespace vm
