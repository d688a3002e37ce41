#include "api/natives/media/CameraRollService.h"

#include "api/natives/media/CameraRollClass.h"

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"


namespace api {
namespace {

class CompletionMessage final : public player::NetworkASyncMessageImpl {
public:
    explicit CompletionMessage(int32_t code) : code_(code) {}
    void deliver(player::NetworkASync* target) override { static_cast<CameraRollRequest*>(target)->deliverCompletion(code_); }

private:
    int32_t code_;
};

class SelectionMessage final : public player::NetworkASyncMessageImpl {
public:
    SelectionMessage(bool selected, int32_t code, const CameraRollRequest::Texts& texts) : selected_(selected), code_(code), texts_(texts) {}
    void deliver(player::NetworkASync* target) override { static_cast<CameraRollRequest*>(target)->deliverSelection(selected_, code_, texts_); }

private:
    bool selected_;
    int32_t code_;
    CameraRollRequest::Texts texts_;
};

} // namespace

CameraRollRequest::CameraRollRequest(player::CorePlayer& player, CameraRollObject& target)
    : NetworkASync(player.asyncManager(), &player)
{
    target_.hold(&target);
    idle = false;
}

CameraRollRequest::~CameraRollRequest() = default;

CameraRollObject* CameraRollRequest::target() const
{
    return static_cast<CameraRollObject*>(target_.get());
}

void CameraRollRequest::postCompletion(int32_t code)
{
    if (posted_)
        return;
    posted_ = true;
    postMessage(new CompletionMessage(code));
    idle = true;
}

void CameraRollRequest::postSelection(bool selected, int32_t code, const Texts& texts)
{
    if (posted_)
        return;
    posted_ = true;
    postMessage(new SelectionMessage(selected, code, texts));
    idle = true;
}

// The target is let go only after its listeners ran, so that it cannot be reclaimed meanwhile.
void CameraRollRequest::deliverCompletion(int32_t code)
{
    close();
    if (CameraRollObject* target = this->target())
        target->completed(code);
    target_.release();
}

void CameraRollRequest::deliverSelection(bool selected, int32_t code, const Texts& texts)
{
    close();
    if (CameraRollObject* target = this->target())
        target->selected(selected, code, texts);
    target_.release();
}

} // namespace api
