#pragma once

#include <map>
#include <string>
#include <vector>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyPlayerServices.h"
#include "legacy/ScriptObject.h"

namespace legacy_test {

// Records the player calls of the legacy model; classes are registered by name, and the global
// "Date" makes a date object unless told to fault.
class RecordingPlayerServices : public legacy::LegacyPlayerServices {
public:
    legacy::LegacyContext* context = nullptr;
    std::map<std::string, legacy::ScriptObject*> classes;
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
    int timezoneOffsetMinutes(double) override { return timezoneOffset; }
    void handleScriptFault(legacy::ScriptAtom) override { ++faults; }
};

}  // namespace legacy_test
