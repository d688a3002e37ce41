#include "storage/AsciiCase.h"
#include "storage/BigEndian.h"
#include "storage/SharedObjectFile.h"

#include "storage/SharedObjectCore.h"
#include "storage/SharedObjectFileSystem.h"
#include "storage/SharedObjectList.h"

#include <algorithm>
#include <cstring>

namespace storage {

namespace {

constexpr uint8_t kSignature[4] = {'T', 'C', 'S', 'O'};

void patchU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

// Long-form tag header: type in the upper 10 bits, 63 in the low 6, then a 32-bit length.
size_t beginLongTag(std::vector<uint8_t>& out, int type)
{
    putU16(out, uint32_t(type) << 6 | 63);
    size_t lengthAt = out.size();
    putU32(out, 0);
    return lengthAt;
}

void endLongTag(std::vector<uint8_t>& out, size_t lengthAt)
{
    patchU32(out, lengthAt, uint32_t(out.size() - lengthAt - 4));
}

struct Tag
{
    int type = -1;
    size_t dataStart = 0;
    size_t end = 0;
};

// The tag at `at`, or type -1 when its header or its data runs past the end.
Tag readTag(const uint8_t* bytes, size_t count, size_t at)
{
    Tag tag;
    if (at + 2 > count)
        return tag;
    uint32_t header = getU16(bytes + at);
    size_t length = header & 63;
    size_t dataStart = at + 2;
    if (length == 63) {
        if (dataStart + 4 > count)
            return tag;
        length = getU32(bytes + dataStart);
        dataStart += 4;
    }
    if (length > count - dataStart)
        return tag;
    tag.type = int(header >> 6);
    tag.dataStart = dataStart;
    tag.end = dataStart + length;
    return tag;
}

// The path a long-path tag records; false when the tag is malformed.
bool longPathOf(const uint8_t* bytes, const Tag& tag, std::string& out)
{
    if (tag.end - tag.dataStart < 2)
        return false;
    size_t length = getU16(bytes + tag.dataStart);
    if (length > tag.end - tag.dataStart - 2)
        return false;
    out.assign(reinterpret_cast<const char*>(bytes + tag.dataStart + 2), length);
    return true;
}

bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && equalsIgnoringAsciiCase(text.substr(text.size() - tail.size()), tail);
}

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

SharedObjectFileView parseSharedObjectFile(const uint8_t* bytes, size_t count)
{
    SharedObjectFileView view;
    if (!bytes || count < 10)
        return view;
    Tag object = readTag(bytes, count, 0);
    if (object.type != kSharedObjectTag || object.end - object.dataStart < 8)
        return view;
    size_t at = object.dataStart;
    if (std::memcmp(bytes + at, kSignature, 4) != 0)
        return view;
    view.version = uint16_t(getU16(bytes + at + 4));
    if (view.version < 2 || view.version > 4)
        return view;
    at += 6;
    if (view.version > 3) {
        if (object.end - at < 4)
            return view;
        view.hasSecondFlags = true;
        view.secondFlags = getU32(bytes + at);
        at += 4;
    }
    if (object.end - at < 2)
        return view;
    size_t nameLength = getU16(bytes + at);
    at += 2;
    if (nameLength > object.end - at)
        return view;
    view.name.assign(reinterpret_cast<const char*>(bytes + at), nameLength);
    view.bodyStart = at + nameLength;
    view.bodyEnd = object.end;
    view.valid = true;
    for (Tag tag = readTag(bytes, count, object.end); tag.type >= 0; tag = readTag(bytes, count, tag.end)) {
        if (tag.type == kLongPathTag) {
            longPathOf(bytes, tag, view.longRelativePath);
            break;
        }
    }
    return view;
}

std::vector<uint8_t> frameSharedObjectImage(std::string_view name, uint32_t secondFlags, const std::vector<uint8_t>& body,
                                            std::string_view longRelativePath)
{
    std::vector<uint8_t> out;
    out.reserve(body.size() + name.size() + 32 + longRelativePath.size());
    size_t lengthAt = beginLongTag(out, kSharedObjectTag);
    out.insert(out.end(), kSignature, kSignature + 4);
    putU16(out, kSharedObjectFileVersion);
    putU32(out, secondFlags);
    putU16(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), body.begin(), body.end());
    endLongTag(out, lengthAt);
    if (!longRelativePath.empty()) {
        lengthAt = beginLongTag(out, kLongPathTag);
        putU16(out, uint32_t(longRelativePath.size()));
        out.insert(out.end(), longRelativePath.begin(), longRelativePath.end());
        endLongTag(out, lengthAt);
    }
    return out;
}

std::vector<uint8_t> writeSharedObjectImage(SharedObjectCore& object, bool& empty, bool& failed)
{
    std::vector<uint8_t> body;
    const SharedObjectCore::BodyResult result = object.writeBody(body);
    empty = result == SharedObjectCore::BodyResult::kEmpty;
    failed = result == SharedObjectCore::BodyResult::kFailed;
    return frameSharedObjectImage(object.name, object.secondFlags, body, object.longRelativePath);
}

std::string temporarySharedObjectPath(const std::string& target)
{
    std::string temporary = target;
    size_t slash = temporary.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t replaced = std::min<size_t>(2, temporary.size() - nameStart);
    temporary.replace(temporary.size() - replaced, replaced, std::string(replaced, 'x'));
    return temporary;
}

bool writeSharedObjectFile(SharedObjectFileSystem& files, SharedObjectCore& object, const std::vector<uint8_t>& image,
                           bool empty)
{
    const std::string& target = object.trustedContext ? object.legacyFilePath : object.filePath;
    if (target.empty())
        return false;
    if (empty) {
        // An object without properties keeps no file at all.
        files.deleteFile(target);
        if (!object.legacyFilePath.empty())
            files.deleteFile(object.legacyFilePath);
        object.readPath.clear();
        return true;
    }
    if (!files.createDirectories(directoryOf(target)))
        return false;
    // The target is replaced only by a complete, synced file, so a crash leaves the old data.
    std::string temporary = temporarySharedObjectPath(target);
    if (!files.writeSyncedFile(temporary, image.data(), image.size()) || !files.replaceFile(temporary, target)) {
        files.deleteFile(temporary);
        return false;
    }
    object.readPath = target;
    return true;
}

void refreshSavedImage(SharedObjectCore& object)
{
    if (!object.keepsSavedImage())
        return;
    bool empty = false;
    bool failed = false;
    std::vector<uint8_t> image = writeSharedObjectImage(object, empty, failed);
    // An incomplete image would be taken for the data: the last complete one stays.
    if (failed)
        return;
    if (!object.hasSavedImage || image != object.savedImage) {
        object.savedImage = std::move(image);
        object.hasSavedImage = true;
        object.dirty = true;
    }
}

namespace {

// Loads what the file holds; false when there is nothing to load or the file is not ours.
bool loadSharedObjectFile(SharedObjectList& list, SharedObjectCore& object, const std::string& oldPath)
{
    SharedObjectFileSystem& files = list.fileSystem();
    bool moving = object.readPath.empty();
    const std::string& source = moving ? oldPath : object.readPath;
    if (source.empty() || !files.exists(source))
        return false;
    std::vector<uint8_t> bytes;
    if (!files.readWholeFile(source, bytes))
        return false;
    SharedObjectFileView view = parseSharedObjectFile(bytes.data(), bytes.size());
    if (!view.valid)
        return false;
    if (view.hasSecondFlags)
        object.secondFlags = view.secondFlags;
    if (equalsIgnoringAsciiCase(view.name, object.name)) {
        object.readBody(bytes.data() + view.bodyStart, view.bodyEnd - view.bodyStart);
        object.afterRead();
    }
    if (moving) {
        object.dirty = true;
        if (list.flush(object, false, 0))
            files.deleteFile(oldPath);
    }
    return true;
}

} // namespace

void readSharedObjectFile(SharedObjectList& list, SharedObjectCore& object, const std::string& oldPath)
{
    loadSharedObjectFile(list, object, oldPath);
    // The image of what was read, or of the empty object when nothing could be read: an object
    // left untouched then never rewrites, or deletes, a file it could not read (a newer version).
    bool dirtyBefore = object.dirty;
    refreshSavedImage(object);
    object.dirty = dirtyBefore;
}

bool findHashedSharedObjectFile(SharedObjectFileSystem& files, const std::string& domainDir, const std::string& hashName,
                                std::string_view extension, std::string_view longPath, std::string& foundPath,
                                uint32_t& largestIndex)
{
    std::string directory = domainDir + "/" + hashName;
    std::vector<SharedObjectFileSystem::Entry> entries;
    if (!files.isDirectory(directory) || !files.listDirectory(directory, entries))
        return false;
    for (const SharedObjectFileSystem::Entry& entry : entries) {
        if (entry.isDirectory || entry.name.size() <= 3 || !endsWithIgnoringAsciiCase(entry.name, extension))
            continue;
        uint32_t index = 0;
        for (char c : entry.name) {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                break;
            index = index << 4 | uint32_t(digit);
        }
        std::string path = directory + "/" + entry.name;
        std::vector<uint8_t> bytes;
        bool match = false;
        if (files.readWholeFile(path, bytes) && bytes.size() >= 10) {
            for (Tag tag = readTag(bytes.data(), bytes.size(), 0); tag.type >= 0;
                 tag = readTag(bytes.data(), bytes.size(), tag.end)) {
                if (tag.type == kLongPathTag) {
                    std::string recorded;
                    match = longPathOf(bytes.data(), tag, recorded) && recorded == longPath;
                    break;
                }
            }
        }
        if (match) {
            foundPath = path;
            return true;
        }
        largestIndex = std::max(largestIndex, index);
    }
    return false;
}

} // namespace storage
