#pragma once

namespace player {
class CorePlayer;
}

namespace api {

// Whether workers may run: only for content of the application's own player whose lowest API
// level is above 48.
class WorkerSupport {
public:
    explicit WorkerSupport(player::CorePlayer& player) : player_(player) {}
    virtual ~WorkerSupport() = default;

    virtual bool isSupported();

private:
    player::CorePlayer& player_;
};

} // namespace api
