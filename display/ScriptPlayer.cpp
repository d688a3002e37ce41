#include "display/ScriptPlayer.h"

#include "display/ByteRing.h"
#include "display/LoaderInfo.h"
#include "display/MovieDecompressor.h"
#include "display/PlayerServices.h"
#include "display/ReaderBuffer.h"
#include "display/SCharacter.h"
#include "display/SoundServices.h"
#include "display/ScriptVmServices.h"
#include "player/CStringFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace display {

ScriptPlayer::ScriptPlayer(PlayerServices* player)
    : ScriptThread(player)
    , dictionary_(this)
{
    movie_ = this;
    clear();
    if (player_)
        reader_.setAccounting(player_->memoryAccounting());
}

ScriptPlayer::~ScriptPlayer()
{
    declaredLength_ = 0;
    clear();
    dictionary_.clear();
    if (handle_) {
        handle_->movie = nullptr;
        releaseHandle(handle_);
    }
}

player::ScriptPlayerHandle* ScriptPlayer::handle()
{
    if (!handle_) {
        handle_ = new player::ScriptPlayerHandle();
        handle_->movie = this;
    }
    return handle_;
}

void ScriptPlayer::releaseHandle(player::ScriptPlayerHandle* handle)
{
    if (--handle->referenceCount == 0)
        delete handle;
}

void ScriptPlayer::setSoundLoad(std::shared_ptr<SoundLoadLink> link)
{
    if (soundLoad_ && soundLoad_->movie == this)
        soundLoad_->movie = nullptr;
    soundLoad_ = std::move(link);
    if (soundLoad_)
        soundLoad_->movie = this;
}

void ScriptPlayer::clear()
{
    if (displayObject_ && displayList_ && player_)
        player_->removeObjectAtDepth(player_->displayRoot(displayList_), layer_, this);
    displayObject_ = nullptr;
    flags_ &= uint16_t(~RootPlaced);
    // Records point into the buffer that goes away below, whatever the script version.
    dictionary_.clear();
    privateCharacters_.clear();
    if (decompressor_)
        decompressor_->release();
    decompressor_.reset();
    exportsByName_.removeAll();
    importedMovies_.clear();
    fontsByName_.removeAll();
    fonts4ByName_.removeAll();
    fontNames_.clear();
    stopStreamSound();
    if (SoundServices* sound = player_ ? player_->sound() : nullptr)
        sound->movieUnloaded(this);
    reset();
    headerRead_ = false;
    fileAttributes_ = 0;
    attributesChecked_ = false;
    queryApplied_ = false;
    flags_ &= uint16_t(~EndReached);
    declaredLength_ = -1;
    prefixCount_ = 0;
    version_ = 0;
    lastLoadedFrame_ = -1;
    scanPosition_ = 0;
    firstTagPosition_ = 0;
    frameRect_ = SRECT {0, 1440, 0, 1440};
    frameRate_ = 0;
    frameInterval_ = 0;
    jpegTablesPosition_ = -1;
    jpegTablesLength_ = 0;
    importCursor_ = -1;
    importTagPosition_ = -1;
    importTagEnd_ = 0;
    scriptBlockPosition_ = noPosition;
    handledBlocks_.clear();
    scenes_.reset();
    debugTagScan_ = true;
    loadEventSent_ = false;
    loadCompleted_ = false;
    freeDataBuffer();
    bytesReceived_ = 0;
    bytesTotal_ = 0;
    streamRing_.reset();
    totalSoundTime_ = 0;
    mp3HeaderWritten_ = false;
    sampleRemainder_ = 0;
    streamFramesTaken_ = 0;
    setSoundLoad(nullptr);
    soundTail_.clear();
    contentKind_ = NotSniffed;
    loadFlags_ = 0;
    isQS3_ = false;
    refused_ = false;
    utf8CheckActive_ = false;
    utf8CheckDecided_ = false;
    utf8BytesChecked_ = 0;
    utf8State_ = 0;
    growthFailed_ = false;
    heldData_.clear();
    completionHeld_ = false;
}

void ScriptPlayer::setUrls(const std::string& requested, const std::string& resolved)
{
    requestedUrl_ = requested;
    resolvedUrl_ = resolved;
}

void ScriptPlayer::setJpegTables(int32_t position, int32_t length)
{
    jpegTablesPosition_ = position;
    jpegTablesLength_ = length;
}

void ScriptPlayer::setDebugId(const uint8_t* id)
{
    std::memcpy(debugId_, id, sizeof debugId_);
}

void ScriptPlayer::recordImportTag(int32_t position, int32_t end, uint8_t code)
{
    importTagPosition_ = position;
    importTagEnd_ = end;
    importTagCode_ = code;
}

SCharacter* ScriptPlayer::adoptPrivateCharacter(std::unique_ptr<SCharacter> character)
{
    privateCharacters_.push_back(std::move(character));
    return privateCharacters_.back().get();
}

SCharacter* ScriptPlayer::lookupName(const player::StringHashTable& table, const std::string& key)
{
    void* value = nullptr;
    return table.lookup(const_cast<char*>(key.c_str()), &value) ? static_cast<SCharacter*>(value) : nullptr;
}

void ScriptPlayer::exportCharacter(SCharacter* character, const std::string& name)
{
    SCharacter* holder = lookupName(exportsByName_, name);
    if (holder && holder != character)
        holder->exportName.clear();
    character->exportName = name;
    exportsByName_.insert(player::duplicateCString(name.c_str()), character);
}

SCharacter* ScriptPlayer::findExport(const ScriptThread& timeline, const std::string& name)
{
    return timeline.movie() ? timeline.movie()->findExportIn(name) : nullptr;
}

SCharacter* ScriptPlayer::findExportIn(const std::string& name) const
{
    if (SCharacter* character = lookupName(exportsByName_, name))
        return character;
    if (version_ >= 6) {
        for (ScriptPlayer* imported : importedMovies_) {
            if (imported == this)
                continue;
            if (SCharacter* character = imported->findExportIn(name))
                return character;
        }
    }
    return nullptr;
}

void ScriptPlayer::addImportedMovie(ScriptPlayer* movie)
{
    if (std::find(importedMovies_.begin(), importedMovies_.end(), movie) == importedMovies_.end())
        importedMovies_.push_back(movie);
}

void ScriptPlayer::registerFontName(const std::string& key, SCharacter* font, bool font4)
{
    player::StringHashTable& table = font4 ? fonts4ByName_ : fontsByName_;
    if (!lookupName(table, key))
        table.insert(player::duplicateCString(key.c_str()), font);
    if (!key.empty())
        fontNames_.emplace(font, key.substr(1));
}

std::vector<std::pair<std::string, SCharacter*>> ScriptPlayer::fontTable(bool font4Table) const
{
    std::vector<std::pair<std::string, SCharacter*>> fonts;
    (font4Table ? fonts4ByName_ : fontsByName_).forEachEntry(
        [](void* key, void* value, void* user) {
            static_cast<std::vector<std::pair<std::string, SCharacter*>>*>(user)->emplace_back(
                static_cast<const char*>(key), static_cast<SCharacter*>(value));
            return true;
        },
        &fonts);
    return fonts;
}

SCharacter* ScriptPlayer::fontByKey(const std::string& key, bool font4Table) const
{
    return lookupName(font4Table ? fonts4ByName_ : fontsByName_, key);
}

std::string ScriptPlayer::fontName(const SCharacter* font) const
{
    const auto found = fontNames_.find(font);
    return found == fontNames_.end() ? std::string() : found->second;
}

uint32_t ScriptPlayer::fontStyleFallback(uint32_t style, int attempt)
{
    static constexpr uint32_t table[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {0, 1, 2}};
    if (attempt < 0 || attempt > 2)
        return style;
    return table[style <= 3 ? style : 0][attempt];
}

SCharacter* ScriptPlayer::findFont(const std::string& name, uint32_t style, bool font4Table, bool fallback)
{
    const auto& table = font4Table ? fonts4ByName_ : fontsByName_;
    uint32_t tried = style & 3;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (SCharacter* font = lookupName(table, std::string(1, char(32 + (tried | (style & 0x40)))) + name))
            return font;
        if (!fallback || version_ < 9 || attempt == 3)
            break;
        tried = fontStyleFallback(style & 3, attempt);
    }
    if (version_ >= 9) {
        for (ScriptPlayer* imported : importedMovies_) {
            if (imported == this)
                continue;
            if (SCharacter* font = imported->findFont(name, style & 0x43, font4Table, fallback))
                return font;
        }
    }
    ScriptVmServices* vm = player_ ? player_->vmCore() : nullptr;
    if (!isQS3_ || !vm)
        return nullptr;
    static const char* const styleNames[4] = {"regular", "bold", "italic", "boldItalic"};
    tried = style & 3;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (SCharacter* font = vm->findScriptFont(name + " " + styleNames[tried], font4Table))
            return font;
        if (!fallback || attempt == 3)
            break;
        tried = fontStyleFallback(style & 3, attempt);
    }
    return nullptr;
}

SCharacter* ScriptPlayer::findFontInOtherMovies(const std::string& name, uint32_t style, bool font4Table,
                                                bool fallback)
{
    if (!player_)
        return nullptr;
    for (ScriptPlayer* head : {player_->firstLevel(), player_->firstLoaderMovie()}) {
        for (ScriptPlayer* movie = head; movie; movie = movie->nextLevel) {
            // A script loader's content stays in the chain after the loader let go of it (its
            // objects may live on), but it is no longer loaded and lends nothing.
            const bool unloaded = (movie->loadFlags_ & ShownLikeRoot) && !movie->loaderInfo_;
            if (movie == this || unloaded)
                continue;
            if (SCharacter* font = movie->findFont(name, style, font4Table, fallback))
                return font;
        }
    }
    return nullptr;
}

void ScriptPlayer::resolveImports(ScriptPlayer* exporter, bool run)
{
    if (isQS3_ != exporter->isQS3_) {
        if (loaderInfo_)
            loaderInfo_->dispatchError(2125, requestedUrl_);
        return;
    }
    if (run && importTagPosition_ >= 0) {
        SwfReader tag;
        tag.initFrom(reader_, importTagPosition_, importTagEnd_);
        tag.skipString();
        if (version_ >= 8)
            tag.readU16();
        const int count = tag.readU16();
        bool firstMeeting = std::find(importedMovies_.begin(), importedMovies_.end(), exporter) == importedMovies_.end();
        for (int i = 0; i < count; ++i) {
            const uint16_t id = tag.readU16();
            const char* name = tag.readString();
            if (tag.error() || !name || tag.position() > importTagEnd_) {
                player_->reportBadContent();
                break;
            }
            SCharacter* target = exporter->findExportIn(name);
            if (dictionary_.findRecord(id) || !target)
                continue;
            SCharacter* alias = dictionary_.define(id, SCharacter::ImportAlias);
            alias->aliasTarget = target;
            alias->tagCode = importTagCode_;
            if (version_ >= 6)
                exportCharacter(alias, name);
        }
        if (version_ < 6 || firstMeeting) {
            if (version_ >= 6 && firstMeeting) {
                // The exporter's initialisation actions run once, at the first import.
                SwfReader walker;
                walker.initFrom(exporter->reader_, exporter->firstTagPosition_, -1);
                for (;;) {
                    int32_t length = 0;
                    const int code = walker.readTagHeader(exporter->bytesLoaded_, &length);
                    if (code == SwfReader::tagMalformed || walker.error()) {
                        player_->reportBadContent();
                        break;
                    }
                    if (code <= 0)
                        break;
                    if (code == 59) {
                        ActionRecord record;
                        record.movie = exporter;
                        record.timeline = exporter;
                        record.position = walker.position() + 2;
                        record.length = walker.end() - record.position;
                        record.fileOffset = record.position;
                        player_->queueActions(ActionRecord::InitActions, record);
                    }
                    walker.setPosition(walker.end());
                }
            }
            addImportedMovie(exporter);
        }
    }
    importCursor_ = -1;
    importTagPosition_ = -1;
    importTagEnd_ = 0;
}

int32_t ScriptPlayer::swfVersion() const
{
    if (version_)
        return version_;
    if (displayObject_ && player_) {
        const int32_t parent = player_->parentContentVersion(displayObject_);
        if (parent >= 0)
            return parent < 6 ? 0 : parent;
    }
    return 30;
}

bool ScriptPlayer::loadedByLegacyScript() const
{
    // A Loader's content sits at a depth of its own, which is no level: its loader alone decides.
    if (!player_ || player_->rootMovie() == this || loaderInfo_)
        return false;
    return layer_ != 0 || (!(loadFlags_ & ShownLikeRoot) && !extensionLibrary_);
}

bool ScriptPlayer::stageSize(int32_t& width, int32_t& height) const
{
    if (!headerRead_ || parseStatus_ != 0)
        return false;
    width = (frameRect_.xmax - frameRect_.xmin) / 20;
    height = (frameRect_.ymax - frameRect_.ymin) / 20;
    return true;
}

int32_t ScriptPlayer::findEndTag(const uint8_t* data, int32_t length, PlayerServices* player)
{
    SwfReader walker;
    walker.init(data, 0, length);
    for (;;) {
        int32_t tagLength = 0;
        const int code = walker.readTagHeader(0x1FFFFFFF, &tagLength);
        if (code < 0 || walker.error()) {
            if (player)
                player->reportBadContent();
            return 0;
        }
        if (code == 0)
            return walker.tagStart();
        walker.setPosition(walker.end());
    }
}

int32_t ScriptPlayer::movieBufferCapacity() const
{
    return reader_.buffer() ? reader_.buffer()->capacity() : 0;
}

uint8_t* ScriptPlayer::space(size_t& available)
{
    ReaderBuffer* buffer = reader_.buffer();
    if (!buffer || !buffer->mutableData()) {
        available = 0;
        return nullptr;
    }
    const int32_t limit = std::min(buffer->capacity(), declaredLength_);
    available = limit > bytesLoaded_ ? size_t(limit - bytesLoaded_) : 0;
    return buffer->mutableData() + bytesLoaded_;
}

bool ScriptPlayer::grow()
{
    ReaderBuffer* buffer = reader_.buffer();
    if (!buffer || buffer->capacity() > declaredLength_)
        return false;
    return reserveMovieBuffer(int64_t(buffer->capacity()) + 1);
}

bool ScriptPlayer::reserveMovieBuffer(int64_t needed)
{
    ReaderBuffer* buffer = reader_.buffer();
    if (needed <= buffer->capacity())
        return true;
    const int64_t ceiling = int64_t(declaredLength_) + 1;
    const int64_t capacity = std::min(std::max(needed, int64_t(buffer->capacity()) * 2), ceiling);
    if (capacity < needed)
        return false;
    if (!buffer->reserve(int32_t(capacity))) {
        growthFailed_ = true;
        return false;
    }
    return true;
}

void ScriptPlayer::produced(size_t count)
{
    bytesLoaded_ += int32_t(count);
    reader_.buffer()->setLength(bytesLoaded_);
}

} // namespace display
