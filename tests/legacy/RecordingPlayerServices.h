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
    // Objects the running code may not access.
    std::vector<const legacy::ScriptObject*> inaccessible;

    // The context's version rules; the conversions the model's tests reach need no more.
    bool versionSevenRules() const override { return !context || context->contentVersion() >= 7; }
    bool versionFourRules() const override { return false; }
    double toNumber(legacy::ScriptAtom value) override { return context ? context->toNumber(value) : 0; }
    char* targetPath(legacy::ScriptAtom) override { return nullptr; }
    legacy::ScriptObject* clipObjectAtPath(const char*) override { return nullptr; }
    char* stringWrapperText(legacy::ScriptAtom) override { return nullptr; }
    legacy::ScriptAtom callToString(legacy::ScriptAtom) override { return legacy::ScriptAtom::undefined(); }
    bool isFunction(legacy::ScriptAtom object) override
    {
        const legacy::ScriptObject* function = legacy::LegacyContext::asObject(object);
        return function && function->isFunction();
    }
    char* multiByteString(legacy::ScriptAtom) override { return nullptr; }
    const void* foldedKey(legacy::ScriptAtom) override { return nullptr; }

    bool canAccessObject(legacy::ScriptObject* object, int) override
    {
        for (const legacy::ScriptObject* denied : inaccessible) {
            if (denied == object)
                return false;
        }
        return true;
    }

    legacy::ScriptObject* registeredClass(const char* name) override
    {
        auto found = classes.find(name);
        return found == classes.end() ? nullptr : found->second;
    }
    void setClassByName(legacy::ScriptObject*, const char* className) override { classLinks.push_back(className); }
    void defineXmlNodeProperties(legacy::ScriptObject*) override {}
    // Set: native functions run and give their result; else calls answer their first argument.
    bool runNatives = false;

    bool callFunction(legacy::ScriptObject* function, legacy::ScriptObject* thisObject, const legacy::ScriptAtom* arguments,
                      int argumentCount, legacy::ScriptAtom& result) override
    {
        if (runNatives && function->aux().native) {
            legacy::LegacyNativeCall call;
            call.player = this;
            call.function = function;
            call.thisObject = thisObject;
            call.arguments = arguments;
            call.argumentCount = argumentCount;
            call.word = function->aux().nativeWord;
            function->aux().native(call);
            result = call.result;
            return true;
        }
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
        legacy::LegacyNativeCall call;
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
