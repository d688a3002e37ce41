#pragma once

namespace display {
class ScriptPlayer;
}

namespace player {

// What a load reports to: the object that started it on behalf of a movie.
class ASyncClient
{
public:
    virtual display::ScriptPlayer* movie() const = 0;
    virtual bool isFinished() const = 0;
    // Stops reporting to the player; later results are dropped.
    virtual void abandon() = 0;

protected:
    ~ASyncClient() = default;
};

// The object that contains an asynchronous target (a URL stream provider for a load).
class ASyncOwner
{
public:
    // Null when nothing reports to the player through this owner.
    virtual ASyncClient* client() = 0;
    virtual void cancel(bool notify) = 0;

protected:
    ~ASyncOwner() = default;
};

// Work tied to a target's movie that must stop when the movie goes and no owner would stop it.
class ASyncAuxiliary
{
public:
    virtual void cancel(int reason, int detail) = 0;

protected:
    ~ASyncAuxiliary() = default;
};

} // namespace player
