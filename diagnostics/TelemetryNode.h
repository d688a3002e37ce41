#pragma once

#include <cstdint>

namespace diag {

class TelemetryAmfWriter;

// The reference-counted node of an object value of the telemetry stream; the last reference
// deletes it.
class TelemetryNode {
public:
    TelemetryNode() = default;
    TelemetryNode(const TelemetryNode&) = delete;
    TelemetryNode& operator=(const TelemetryNode&) = delete;

    void addRef() { ++references_; }
    void release();
    uint32_t references() const { return references_; }

    // The AMF3 marker of the node's kind.
    virtual uint8_t marker() const = 0;
    // The body after the marker and the reference check.
    virtual void writeBody(TelemetryAmfWriter& writer) = 0;
    // Lets go of every value the node holds.
    virtual void clear() {}

protected:
    virtual ~TelemetryNode() = default;

private:
    uint32_t references_ = 1;
};

} // namespace diag
