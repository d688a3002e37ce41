#pragma once

#include "legacy/ScriptAtom.h"

namespace legacy {

class ScriptObject;
struct ScriptSlot;

// What the legacy object model and its value conversions ask of the running player: the version
// rules of the code that runs, the conversions only the player can make, calls into legacy script,
// the class registry of the current security context, the time zone and the fault point.
class LegacyPlayerServices {
public:
    virtual ~LegacyPlayerServices() = default;

    // The movie whose rules govern running code has format version 7 or later.
    virtual bool versionSevenRules() const = 0;
    // The running legacy action block has a content version below 5.
    virtual bool versionFourRules() const = 0;
    virtual double toNumber(ScriptAtom value) = 0;
    // New C texts below are the caller's to free with the system allocator; null means none.
    // The dot-syntax target path of the display object a value designates.
    virtual char* targetPath(ScriptAtom displayObject) = 0;
    // The object standing for the clip at a dot-syntax target path from the root, or null.
    virtual ScriptObject* clipObjectAtPath(const char* path) = 0;
    // The primitive value of a String wrapper object, in the content's 8-bit encoding.
    virtual char* stringWrapperText(ScriptAtom object) = 0;
    // Calls the object's "toString" with no arguments; a script fault is the player's to report.
    virtual ScriptAtom callToString(ScriptAtom object) = 0;
    virtual bool isFunction(ScriptAtom object) = 0;
    // The 8-bit copy of a string or name (null for the empty string).
    virtual char* multiByteString(ScriptAtom text) = 0;
    // The case-folded twin a name links to.
    virtual const void* foldedKey(ScriptAtom name) = 0;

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
    // A debugger hears of the object's accessor members: its prototype changed, or a native
    // constructor gave it accessors. Without a debugger nothing happens.
    virtual void reportAccessors(ScriptObject* object) { (void)object; }
    // Every new object, for a debugger to hear of.
    virtual void objectCreated(ScriptObject* object) { (void)object; }
    // A member was assigned (into a new slot when `created`): a debugger hears of it and its watch
    // on the member sees the write.
    virtual void memberAssigned(ScriptObject* object, ScriptSlot& slot, bool created)
    {
        (void)object;
        (void)slot;
        (void)created;
    }
    virtual void memberDeleted(ScriptObject* object, ScriptAtom name)
    {
        (void)object;
        (void)name;
    }
};

}  // namespace legacy
