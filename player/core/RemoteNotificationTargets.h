#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

// A script object that hears what the platform learns of the push registration.
class RemoteNotificationTarget
{
public:
    // The device token as lowercase hex.
    virtual void remoteNotificationToken(const std::string& tokenId) = 0;
    // The registration failed with the platform's error code.
    virtual void remoteNotificationRegistrationFailed(int64_t code) = 0;

protected:
    ~RemoteNotificationTarget() = default;
};

// The process's list of notification targets: the notifiers with listeners of their events, in
// the order they joined. The list holds no counts; a target leaves it before it goes.
class RemoteNotificationTargets
{
public:
    void add(RemoteNotificationTarget* target) { targets_.push_back(target); }
    // Its first occurrence.
    void remove(RemoteNotificationTarget* target);
    bool contains(const RemoteNotificationTarget* target) const;
    size_t size() const { return targets_.size(); }

    // To every target of the list as it stands; one that leaves meanwhile (its listener gone, the
    // object collected) hears nothing more.
    void deliverToken(const std::string& tokenId);
    void deliverRegistrationFailure(int64_t code);

private:
    template <class Call>
    void deliver(Call call);

    std::vector<RemoteNotificationTarget*> targets_;
};

} // namespace player
