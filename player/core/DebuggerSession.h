#pragma once

#include <cstdint>
#include <string>

namespace display {
class SObject;
class ScriptPlayer;
}

namespace legacy {
class ScriptAtom;
class ScriptObject;
struct ScriptSlot;
}

namespace player {

class CorePlayer;
class PlayerQvmCore;

// The player's remote-debugger session, made by the platform that owns the connection when a
// movie carries a debugger password and the application debugs.
class DebuggerSession
{
public:
    virtual ~DebuggerSession() = default;

    // The movie's password text: a new one starts a connection.
    virtual void setMoviePassword(const std::string& text) = 0;
    // The frame step's service; true while the frame must wait for the client.
    virtual bool poll() = 0;
    // The movie walker handled a tag: the client is asked to answer before the next frame when
    // something was sent since its last answer.
    virtual void tagProcessed() = 0;
    // The player's script core changes (null: it goes); the session attaches its script debugger.
    virtual void scriptCoreChanged(PlayerQvmCore* core) = 0;
    // One completed console line.
    virtual void trace(const std::string& line) = 0;
    // A loaded movie's scripts stop for good: the client forgets its files and breakpoints.
    virtual void movieUnloaded(display::ScriptPlayer* movie) = 0;
    // A display object goes away (before its script object lets go of it).
    virtual void displayObjectRemoved(display::SObject* node) = 0;
    // The timeline placed a display object.
    virtual void displayObjectPlaced(display::SObject* node) = 0;
    // A first-generation object's accessor members are told to the client with their getters'
    // values (a native constructor gave it accessors, or its prototype changed).
    virtual void reportAccessors(legacy::ScriptObject* object) = 0;
    // A first-generation object was made: the client hears of its id (which keeps it no longer).
    virtual void objectCreated(legacy::ScriptObject* object) = 0;
    // A first-generation member was assigned (into a new slot when created): the client hears of
    // it, and its watch on the member sees the write.
    virtual void memberAssigned(legacy::ScriptObject* object, legacy::ScriptSlot& slot, bool created) = 0;
    virtual void memberDeleted(legacy::ScriptObject* object, legacy::ScriptAtom name) = 0;
    // First-generation code was refused the content of the movie at that URL.
    virtual void accessDenied(const std::string& url) = 0;
    // A first-generation movie's debug-information file arrived.
    virtual void debugFileLoaded(display::ScriptPlayer* movie, const uint8_t* bytes, int32_t length) = 0;
    // The session of one of this (main) player's workers, on the connection this one opens; made
    // on the worker's thread.
    virtual DebuggerSession* workerSession(CorePlayer& worker) = 0;
};

} // namespace player
