#pragma once

#include <map>
#include <string>
#include <vector>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"

namespace legacy_test {

// Records the player calls of the legacy model; classes are registered by name, variables are found
// by their whole path, a class with a native constructs on a new plain object (one without faults),
// and the global "Date" makes a date object unless told to fault.
class RecordingPlayerServices : public legacy::LegacyPlayerServices {
public:
    legacy::LegacyContext* context = nullptr;
    std::map<std::string, legacy::ScriptObject*> classes;
    std::map<std::string, legacy::ScriptAtom> variables;
    std::vector<std::string> classLinks;
    std::vector<legacy::ScriptObject*> constructed;
    int faults = 0;
    bool dateFaults = false;
    int timezoneOffset = 0;

    legacy::ScriptObject* registeredClass(const char* name) override
    {
        auto found = classes.find(name);
        return found == classes.end() ? nullptr : found->second;
    }
    void setClassByName(legacy::ScriptObject*, const char* className) override { classLinks.push_back(className); }
    void defineXmlNodeProperties(legacy::ScriptObject*) override {}
    bool callFunction(legacy::ScriptObject*, legacy::ScriptObject* thisObject, const legacy::ScriptAtom* arguments,
                      int argumentCount, legacy::ScriptAtom& result) override
    {
        constructed.push_back(thisObject);
        result = argumentCount > 0 ? arguments[0] : legacy::ScriptAtom::undefined();
        return true;
    }
    bool callGlobal(const char* name, legacy::ScriptAtom& result) override
    {
        if (std::string(name) != "Date" || dateFaults)
            return false;
        result = legacy::LegacyContext::objectAtom(context->newObject(legacy::ScriptObject::kDate));
        return true;
    }
    bool getVariableByPath(void*, const char* path, legacy::ScriptAtom& out) override
    {
        auto found = variables.find(path);
        if (found == variables.end())
            return false;
        out = found->second;
        return true;
    }
    bool construct(legacy::ScriptObject* classFunction, legacy::ScriptAtom& instance) override
    {
        instance = legacy::ScriptAtom::undefined();
        if (!classFunction->aux().native)
            return false;
        legacy::NativeCall call;
        call.player = this;
        call.function = classFunction;
        call.thisObject = context->newObject();
        call.construct = true;
        call.word = classFunction->aux().nativeWord;
        classFunction->aux().native(call);
        instance = legacy::LegacyContext::objectAtom(call.thisObject);
        return true;
    }
    int timezoneOffsetMinutes(double) override { return timezoneOffset; }
    void handleScriptFault(legacy::ScriptAtom) override { ++faults; }
};

}  // namespace legacy_test
