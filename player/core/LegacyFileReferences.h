#pragma once

#include "legacy/LegacyNativeCall.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player {

class LegacyRuntime;

// The first-generation FileReference (class 2204) and FileReferenceList (class 2205) natives. They
// work on the player's file manager through the same records the skellan.net classes use, once
// the player's networking and file settings allow the request; a refused request answers false.
// Outcomes reach the object's listeners through its broadcastMessage, the object first, on the
// player's thread and never from inside the call that asked.
class LegacyFileReferences
{
public:
    static constexpr int32_t kClassNumber = 2204;
    static constexpr int32_t kListClassNumber = 2205;
    // Both classes: the constructor (0) and browse with a type list (1); FileReference also
    // upload (URL, field name), download (URL, default name) and cancel.
    enum Method : int32_t { kConstruct = 0, kBrowse = 1, kUpload = 2, kDownload = 3, kCancel = 4 };
    // The accessors the FileReference constructor defines; all but postData are read-only.
    enum Property : int32_t { kName = 100, kType, kSize, kModificationDate, kCreationDate, kCreator, kPostData, kSetPostData };

    explicit LegacyFileReferences(LegacyRuntime& runtime);
    ~LegacyFileReferences();
    LegacyFileReferences(const LegacyFileReferences&) = delete;
    LegacyFileReferences& operator=(const LegacyFileReferences&) = delete;

    static void native(legacy::LegacyNativeCall& call);
    static void listNative(legacy::LegacyNativeCall& call);
    // The player's network tick: tells the failures that were found at the call.
    void poll();
    struct Record;
    // The record's upload failed at the call: its listeners hear "onIOError" at the next tick.
    void failAtNextTick(Record& record);
    struct ListRecord;

private:
    friend struct Record;
    friend struct ListRecord;

    void forget(Record& record);
    void forget(ListRecord& record);

    LegacyRuntime& runtime_;
    std::vector<Record*> records_;
    std::vector<ListRecord*> lists_;
    // Records that hear "onIOError" at the next tick.
    std::vector<Record*> failedAtCall_;
};

} // namespace player
