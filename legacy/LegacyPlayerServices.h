#pragma once

#include "legacy/ScriptAtom.h"

namespace legacy {

class ScriptObject;

// What the legacy object model asks of the running player: calls into legacy script, the
// class registry of the current security context, the time zone and the fault point.
class LegacyPlayerServices {
public:
    virtual ~LegacyPlayerServices() = default;

    // The running code may use the object (its security domain allows it); access 1 for members.
    virtual bool canAccessObject(ScriptObject* object, int access) = 0;

    // The class registered under that name, or null.
    virtual ScriptObject* registeredClass(const char* name) = 0;
    // Links the object to the player's global class of that name (constructor and prototype).
    virtual void setClassByName(ScriptObject* object, const char* className) = 0;
    // A node's new script object, linked to its class: its prototype gets the node properties.
    virtual void defineXmlNodeProperties(ScriptObject* object) = 0;
    // Calls a function object with `thisObject`; false when the call faulted.
    virtual bool callFunction(ScriptObject* function, ScriptObject* thisObject, const ScriptAtom* arguments,
                              int argumentCount, ScriptAtom& result) = 0;
    // Calls the player's global of that name with no arguments; false when it faulted.
    virtual bool callGlobal(const char* name, ScriptAtom& result) = 0;
    // The value a variable path (dot or slash syntax) names as seen from a display object's timeline;
    // false when it names nothing.
    virtual bool getVariableByPath(void* displayObject, const char* path, ScriptAtom& out) = 0;
    // Calls a class function as a constructor with no arguments; false when the call faulted.
    virtual bool construct(ScriptObject* classFunction, ScriptAtom& instance) = 0;
    // UTC minus local time at that instant, in minutes.
    virtual int timezoneOffsetMinutes(double time) = 0;
    virtual void handleScriptFault(ScriptAtom value) = 0;
};

}  // namespace legacy
