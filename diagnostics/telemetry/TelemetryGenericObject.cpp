#include "diagnostics/telemetry/TelemetryGenericObject.h"

#include "diagnostics/telemetry/TelemetryInput.h"
#include "diagnostics/telemetry/TelemetryOutput.h"

#include <cstring>

namespace diag {

bool TelemetrySerializable::readDynamicMember(TelemetryInput& input, const char*)
{
    input.skipValue();
    return true;
}

TelemetryGenericObject::TelemetryGenericObject(std::shared_ptr<const TelemetryTraits> traits)
    : traits_(std::move(traits)), sealed_(traits_->sealedCount())
{
}

void TelemetryGenericObject::writeSealedMembers(TelemetryOutput& output)
{
    for (const TelemetryValue& value : sealed_)
        output.writeValue(value);
}

bool TelemetryGenericObject::readSealedMember(TelemetryInput& input, const char* name)
{
    for (uint32_t i = 0; i < traits_->sealedCount(); ++i) {
        const char* member = traits_->memberName(i);
        if (member && std::strcmp(member, name) == 0) {
            input.readValue(&sealed_[i]);
            return true;
        }
    }
    return false;
}

const char* TelemetryGenericObject::nextDynamicName()
{
    if (cursor_ >= dynamic_.size()) {
        cursor_ = 0;
        return nullptr;
    }
    return dynamic_[cursor_++].first.c_str();
}

void TelemetryGenericObject::writeDynamicValue(TelemetryOutput& output)
{
    if (cursor_ > 0)
        output.writeValue(dynamic_[cursor_ - 1].second);
}

bool TelemetryGenericObject::readDynamicMember(TelemetryInput& input, const char* name)
{
    TelemetryValue value;
    if (input.readValue(&value))
        dynamic_.emplace_back(name, std::move(value));
    return true;
}

void TelemetryGenericObject::visitChildren(const std::function<void(TelemetryObject*)>& visitor) const
{
    for (const TelemetryValue& value : sealed_) {
        if (TelemetryObject* object = value.asObject())
            visitor(object);
    }
    for (const auto& pair : dynamic_) {
        if (TelemetryObject* object = pair.second.asObject())
            visitor(object);
    }
}

void TelemetryGenericObject::releaseChildren()
{
    sealed_.clear();
    dynamic_.clear();
}

TelemetrySerializable* TelemetryAnonymousTraits::createInstance(TelemetryCodecContext*) const
{
    std::shared_ptr<const TelemetryTraits> self = self_.lock();
    return self ? new TelemetryGenericObject(std::move(self)) : nullptr;
}

} // namespace diag
