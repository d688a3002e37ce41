#pragma once

#include "diagnostics/telemetry/TelemetrySerializable.h"
#include "diagnostics/telemetry/TelemetryValue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace diag {

// An object of a class nobody registered: the sealed values by the traits' member order and the
// dynamic members in the order they arrived.
class TelemetryGenericObject final : public TelemetrySerializable
{
public:
    explicit TelemetryGenericObject(std::shared_ptr<const TelemetryTraits> traits);

    const TelemetryTraits* traits() const override { return traits_.get(); }
    const TelemetryGenericObject* asGenericObject() const override { return this; }
    void writeSealedMembers(TelemetryOutput& output) override;
    bool readSealedMember(TelemetryInput& input, const char* name) override;
    const char* nextDynamicName() override;
    void writeDynamicValue(TelemetryOutput& output) override;
    bool readDynamicMember(TelemetryInput& input, const char* name) override;

    std::vector<TelemetryValue>& sealed() { return sealed_; }
    const std::vector<TelemetryValue>& sealed() const { return sealed_; }
    std::vector<std::pair<std::string, TelemetryValue>>& dynamicMembers() { return dynamic_; }
    const std::vector<std::pair<std::string, TelemetryValue>>& dynamicMembers() const { return dynamic_; }
    // Starts the dynamic-name sequence again.
    void rewindDynamicNames() { cursor_ = 0; }

    void visitChildren(const std::function<void(TelemetryObject*)>& visitor) const override;
    void releaseChildren() override;

private:
    std::shared_ptr<const TelemetryTraits> traits_;
    std::vector<TelemetryValue> sealed_;
    std::vector<std::pair<std::string, TelemetryValue>> dynamic_;
    size_t cursor_ = 0;
};

// Traits built by hand (tests, converters) or by the reader for a class nobody registered.
class TelemetryAnonymousTraits final : public TelemetryTraits
{
public:
    TelemetryAnonymousTraits(std::string className, std::vector<std::string> members, bool dynamic)
        : className_(std::move(className)), members_(std::move(members)), dynamic_(dynamic)
    {
    }
    TelemetrySerializable* createInstance(TelemetryCodecContext*) const override;
    const char* className() const override { return className_.c_str(); }
    uint32_t sealedCount() const override { return uint32_t(members_.size()); }
    const char* memberName(uint32_t index) const override
    {
        return index < members_.size() ? members_[index].c_str() : nullptr;
    }
    bool dynamic() const override { return dynamic_; }

    void setSelf(std::weak_ptr<const TelemetryTraits> self) { self_ = std::move(self); }

private:
    std::string className_;
    std::vector<std::string> members_;
    bool dynamic_;
    std::weak_ptr<const TelemetryTraits> self_;
};

} // namespace diag
