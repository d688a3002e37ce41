#pragma once

#include <cstdint>
#include <string>

namespace display {

class SObject;
class ScriptPlayer;

// The loader information object of a load started by a script loader.
class LoaderInfo {
public:
    virtual ~LoaderInfo() = default;

    // Error event of the player's error table, with its first message argument.
    virtual void dispatchError(int errorId, const std::string& argument) = 0;
    // SecurityError thrown to the script that loads from bytes.
    virtual void throwSecurityError(int errorId) = 0;
    virtual void markFailed() = 0;
    virtual void progress(int32_t bytes) = 0;
    virtual void setBytesTotal(int32_t bytes) = 0;
    virtual void complete() = 0;
    virtual void close() = 0;
    virtual bool allowsCodeImport() const = 0;
    virtual bool loadedFromBytes() const = 0;
    virtual bool isReload() const = 0;
    virtual bool loaderInApplicationSandbox() const = 0;
    virtual bool hasContent() const = 0;
    virtual void attach(ScriptPlayer* movie) = 0;
    virtual void setContent(SObject* content) = 0;
    virtual void completeInit() = 0;
};

} // namespace display
