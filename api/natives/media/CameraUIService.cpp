#include "api/natives/media/CameraUIService.h"

#include "api/natives/media/CameraUIClass.h"
#include "api/natives/media/PlatformMediaBuffer.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"

#include "gc/GCRoot.h"

#include <atomic>

namespace api {
namespace {

std::atomic<bool> pickerShown {false};

class OutcomeMessage final : public player::NetworkASyncMessageImpl {
public:
    explicit OutcomeMessage(CameraUIRequest::Outcome outcome) : outcome_(std::move(outcome)) {}
    void deliver(player::NetworkASync* target) override { static_cast<CameraUIRequest*>(target)->deliver(outcome_); }

private:
    CameraUIRequest::Outcome outcome_;
};

} // namespace

CameraUIRequest::CameraUIRequest(player::CorePlayer& player, CameraUIObject& target)
    : NetworkASync(player.asyncManager(), &player), target_(&target),
      root_(std::make_unique<gc::GCRoot>(target.collector(), &target_, sizeof target_))
{
    target.incrementRef();
    pickerShown = true;
    idle = false;
}

CameraUIRequest::~CameraUIRequest()
{
    if (!posted_)
        pickerShown = false;
    takeTarget();
}

bool CameraUIRequest::busy()
{
    return pickerShown;
}

void CameraUIRequest::takeTarget()
{
    if (CameraUIObject* target = target_) {
        target_ = nullptr;
        root_.reset();
        target->decrementRef();
    }
}

void CameraUIRequest::post(Outcome outcome)
{
    if (posted_)
        return;
    posted_ = true;
    // The picker is gone once it reports, so the next launch may show another.
    pickerShown = false;
    postMessage(new OutcomeMessage(std::move(outcome)));
    idle = true;
}

void CameraUIRequest::postImage(std::unique_ptr<PlatformMediaBuffer> image)
{
    Outcome outcome;
    outcome.kind = image ? Outcome::Kind::image : Outcome::Kind::error;
    outcome.errorId = image ? 0 : kIoError;
    outcome.image = std::move(image);
    post(std::move(outcome));
}

void CameraUIRequest::postVideo(const std::string& uri, const std::string& name)
{
    Outcome outcome;
    const bool complete = !uri.empty() && !name.empty();
    outcome.kind = complete ? Outcome::Kind::video : Outcome::Kind::error;
    outcome.errorId = complete ? 0 : kIoError;
    outcome.uri = uri;
    outcome.name = name;
    post(std::move(outcome));
}

void CameraUIRequest::postCancel()
{
    post(Outcome {});
}

void CameraUIRequest::postError(int32_t errorId)
{
    Outcome outcome;
    outcome.kind = Outcome::Kind::error;
    outcome.errorId = errorId;
    post(std::move(outcome));
}

// The target is let go only after its listeners ran, so that it cannot be reclaimed meanwhile.
void CameraUIRequest::deliver(Outcome& outcome)
{
    close();
    if (target_)
        target_->finished(outcome);
    takeTarget();
}

} // namespace api
