#include "display/ScriptThread.h"

#include "display/ClipActions.h"
#include "display/DiagnosticsServices.h"
#include "display/LoaderInfo.h"
#include "display/PlacementRecord.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SceneAndLabelData.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptVmServices.h"
#include "display/SoundServices.h"
#include "display/StreamSoundState.h"

#include <cstring>

namespace display {

namespace {

enum TagCode : int {
    End = 0, ShowFrame = 1, DefineShape = 2, FreeCharacter = 3, PlaceObject = 4, RemoveObject = 5,
    DefineBits = 6, DefineButton = 7, JpegTables = 8, SetBackgroundColor = 9, DefineFont = 10,
    DefineText = 11, DoAction = 12, DefineFontInfo = 13, DefineSound = 14, StartSound = 15,
    DefineButtonSound = 17, SoundStreamHead = 18, SoundStreamBlock = 19, DefineBitsLossless = 20,
    DefineBitsJpeg2 = 21, DefineShape2 = 22, DefineButtonCxform = 23, PlaceObject2 = 26,
    RemoveObject2 = 28, DefineShape3 = 32, DefineText2 = 33, DefineButton2 = 34, DefineBitsJpeg3 = 35,
    DefineBitsLossless2 = 36, DefineEditText = 37, DefineSprite = 39, FrameLabel = 43,
    SoundStreamHead2 = 45, DefineMorphShape = 46, DefineFont2 = 48, ExportAssets = 56,
    ImportAssets = 57, DoInitAction = 59, DefineVideoStream = 60, VideoFrame = 61,
    DefineFontInfo2 = 62, DebugId = 63, EnableDebugger2 = 64, ScriptLimits = 65, SetTabIndex = 66,
    FileAttributes = 69, PlaceObject3 = 70, ImportAssets2 = 71, DoAbc = 72, DefineFontAlignZones = 73,
    CsmTextSettings = 74, DefineFont3 = 75, SymbolClass = 76, DefineScalingGrid = 78, DoAbc2 = 82,
    DefineShape4 = 83, DefineMorphShape2 = 84, PlaceBitmap = 85, DefineSceneAndFrameLabelData = 86,
    DefineBinaryData = 87, StartSound2 = 89, DefineBitsJpeg4 = 90, DefineFont4 = 91,
    EnableTelemetry = 93, PlaceObject4 = 94, InternalSound = 1022,
};

bool isDefinitionTag(int code)
{
    switch (code) {
    case End: case DefineShape: case DefineShape2: case DefineShape3: case DefineShape4:
    case FreeCharacter: case DefineBits: case DefineBitsLossless: case DefineBitsJpeg2:
    case DefineBitsJpeg3: case DefineBitsLossless2: case DefineBitsJpeg4: case DefineButton:
    case DefineButton2: case JpegTables: case DefineFont: case DefineText: case DefineText2:
    case DefineFontInfo: case DefineFontInfo2: case DefineSound: case InternalSound:
    case DefineButtonSound: case DefineButtonCxform: case DefineEditText: case DefineSprite:
    case DefineMorphShape: case DefineMorphShape2: case DefineFont2: case DefineFont3:
    case ExportAssets: case ImportAssets: case DefineVideoStream: case DebugId: case EnableDebugger2:
    case ScriptLimits: case 67: case 68: case 80: case 81: case 254: case FileAttributes:
    case ImportAssets2: case DefineFontAlignZones: case CsmTextSettings: case DefineScalingGrid:
    case PlaceBitmap: case DefineSceneAndFrameLabelData: case DefineBinaryData: case DefineFont4:
    case EnableTelemetry:
        return true;
    default:
        return false;
    }
}

bool isScriptBlockTag(int code)
{
    return code == DoAbc || code == SymbolClass || code == DoAbc2;
}

bool isImageKind(int32_t kind)
{
    return kind == ScriptPlayer::Jpeg || kind == ScriptPlayer::Png || kind == ScriptPlayer::Gif
        || kind == ScriptPlayer::JpegXr || kind == ScriptPlayer::QtfTexture;
}

// Moves past n bytes, raising the error flag when they are not in the buffer.
void skipBytes(SwfReader& reader, int64_t count)
{
    if (count < 0 || reader.position() < 0 || int64_t(reader.position()) + count > reader.bufferLength()) {
        reader.setError();
        return;
    }
    reader.setPosition(int32_t(reader.position() + count));
}

// The display list decodes filters; the walker only needs to step over them.
uint32_t readWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void skipFilterList(SwfReader& reader)
{
    const int count = reader.readU8();
    for (int i = 0; i < count && !reader.error(); ++i) {
        switch (reader.readU8()) {
        case 0: skipBytes(reader, 23); break; // drop shadow
        case 1: skipBytes(reader, 9); break; // blur
        case 2: skipBytes(reader, 15); break; // glow
        case 3: skipBytes(reader, 27); break; // bevel
        case 4: // gradient glow
        case 7: { // gradient bevel
            const int colors = reader.readU8();
            skipBytes(reader, int64_t(colors) * 5 + 19);
            break;
        }
        case 5: { // convolution
            const int columns = reader.readU8();
            const int rows = reader.readU8();
            skipBytes(reader, 8 + int64_t(columns) * rows * 4 + 5);
            break;
        }
        case 6: skipBytes(reader, 80); break; // colour matrix
        default: break; // a kind without a record: only its id byte
        }
    }
}

ScriptThread::ScriptThread(PlayerServices* player)
    : player_(player)
    , handledBlocks_(0)
{
    flags_ = StreamRestart;
    reset();
    flags_ &= uint16_t(~LoadEventSuppressed);
    if (player_)
        player_->addTimeline(this);
}

ScriptThread::~ScriptThread()
{
    bytesLoaded_ = 0;
    stopStreamSound();
    if (player_)
        player_->removeTimeline(this);
}

void ScriptThread::reset()
{
    currentFrame_ = -1;
    currentLabelPosition_ = noPosition;
    flags_ &= uint16_t(~(EndReached | SkipNextAdvance | Seeking));
    bytesLoaded_ = 0;
    reader_.setPosition(0);
    reader_.releaseBuffer();
    if (streamSound_) {
        stopStreamSound();
        streamSound_->playbackFormat = 11;
    }
    frameCount_ = 0;
    parseStatus_ = 0;
    flags_ |= Loop | Playing | PlayingToo;
}

void ScriptThread::bindSprite(ScriptPlayer* movie, const SCharacter* sprite)
{
    movie_ = movie;
    reader_.initFrom(movie->reader(), sprite->data.position, sprite->data.position + sprite->data.length);
    firstFrameOffset_ = sprite->data.position;
    bytesLoaded_ = sprite->data.position + sprite->data.length;
    baseOffset_ = movie->baseOffset_;
    frameCount_ = sprite->spriteFrameCount;
}

bool ScriptThread::isOwnTimeline() const
{
    return movie_ && static_cast<const ScriptThread*>(movie_) == this;
}

bool ScriptThread::isSoundMovieTimeline() const
{
    return isOwnTimeline() && movie_->immediatePlay() && !(movie_->loadFlags() & ScriptPlayer::StreamedSound);
}

std::string ScriptThread::currentLabel() const
{
    if (currentLabelPosition_ == noPosition)
        return std::string();
    SwfReader label;
    label.initFrom(reader_, currentLabelPosition_, currentLabelEnd_);
    const char* text = label.readStringFast();
    return text ? std::string(text) : std::string();
}

void ScriptThread::fatal()
{
    player_->setFatalError(true);
}

void ScriptThread::setRestAsData(const SwfReader& reader, SCharacter* character)
{
    character->data.position = reader.position();
    character->data.length = reader.end() - reader.position();
    if (character->data.length < 0) {
        character->data.length = 0;
        reader_.setError();
    }
    character->dataOffset = reader.position() + baseOffset_;
}

int ScriptThread::doTag()
{
    if (flags_ & EndReached)
        return TagEnd;
    const bool importsResolved = checkImports();
    if (player_->fatalError())
        return TagAborted;
    if (!importsResolved && !(movie_->loadFlags() & ScriptPlayer::StreamedSound)) {
        if (!playing())
            flags_ |= WaitedForData;
        return TagWait;
    }

    int32_t length = 0;
    const int code = reader_.readTagHeader(bytesLoaded_, &length);
    if (code == SwfReader::tagMalformed) {
        player_->reportBadContent();
        return TagMalformed;
    }
    if (code == SwfReader::tagIncomplete) {
        if (movie_->isQS3() && isImageKind(movie_->contentKind()) && playing() && frameCount_ - currentFrame_ < 2)
            return TagEnd;
        if (!playing())
            flags_ |= WaitedForData;
        return TagWait;
    }

    const int32_t tagStart = reader_.tagStart();
    const int32_t tagEnd = reader_.end();
    const bool soundMovie = movie_->immediatePlay();
    if (isDefinitionTag(code)) {
        handleDefinitionTag(code);
    } else if (isScriptBlockTag(code)) {
        if (soundMovie) {
            if (scriptBlockPosition_ == noPosition)
                scriptBlockPosition_ = tagStart;
            else if (code == SymbolClass)
                doAbcTags();
        } else if (!isSoundMovieTimeline() && scriptBlockPosition_ == noPosition && !movie_->loadedByLegacyScript()) {
            scriptBlockPosition_ = tagStart;
        }
    } else if (!isSoundMovieTimeline()) {
        handleControlTag(code);
    }

    reader_.setPosition(tagEnd);
    reader_.setEnd(tagEnd);
    if (reader_.error())
        player_->setFatalError(true);
    if (player_->fatalError()) {
        parseStatus_ = TagAborted;
        return TagAborted;
    }
    if (DiagnosticsServices* diagnostics = player_->diagnostics())
        diagnostics->tagProcessed();
    return parseStatus_;
}

void ScriptThread::handleDefinitionTag(int code)
{
    switch (code) {
    case End:
        if (displayObject_)
            player_->notifyVideos(displayObject_, false);
        flags_ |= EndReached;
        break;
    case DefineShape: case DefineShape2: case DefineShape3: case DefineShape4:
        defineShape(code);
        break;
    case FreeCharacter:
        movie_->freeCharacter(reader_.readU16(), false);
        break;
    case DefineBits: case DefineBitsLossless: case DefineBitsJpeg2: case DefineBitsJpeg3:
    case DefineBitsLossless2: case DefineBitsJpeg4:
        defineBits();
        break;
    case DefineButton: case DefineButton2:
        defineButton();
        break;
    case JpegTables:
        jpegTables();
        break;
    case DefineFont:
        defineFont();
        break;
    case DefineText: case DefineText2:
        defineText();
        break;
    case DefineFontInfo: case DefineFontInfo2:
        defineFontInfo();
        break;
    case DefineSound: case InternalSound:
        defineSound(reader_, code == InternalSound);
        break;
    case DefineButtonSound:
        defineButtonExtra(true);
        break;
    case DefineButtonCxform:
        defineButtonExtra(false);
        break;
    case DefineEditText:
        defineEditText();
        break;
    case DefineSprite:
        defineSprite();
        break;
    case DefineMorphShape: case DefineMorphShape2:
        defineMorphShape(code);
        break;
    case DefineFont2: case DefineFont3:
        defineFont2();
        break;
    case ExportAssets:
        if (!movie_->isQS3())
            exportAssets();
        break;
    case ImportAssets:
        if (movie_->version() <= 7)
            importAssets(false);
        break;
    case ImportAssets2:
        importAssets(true);
        break;
    case DefineVideoStream:
        defineVideoStream();
        break;
    case DebugId: {
        uint8_t id[16] = {};
        if (reader_.readBytes(id, 16) == 16) {
            movie_->setDebugId(id);
            if (DiagnosticsServices* diagnostics = player_->diagnostics())
                diagnostics->setMovieId(movie_, id);
        }
        break;
    }
    case EnableDebugger2:
        enableDebugger();
        break;
    case EnableTelemetry:
        enableTelemetry();
        break;
    case ScriptLimits:
        scriptLimits();
        break;
    case DefineFontAlignZones:
        defineFontAlignZones();
        break;
    case CsmTextSettings:
        textSettings();
        break;
    case DefineScalingGrid:
        scalingGrid();
        break;
    case PlaceBitmap:
        placeBitmap();
        break;
    case DefineSceneAndFrameLabelData:
        if (!movie_->loadedByLegacyScript())
            defineSceneAndFrameLabelData();
        break;
    case DefineBinaryData:
        defineBinaryData();
        break;
    case DefineFont4:
        defineFont4();
        break;
    default:
        // FileAttributes is read by the load checks; the reserved codes are ignored.
        break;
    }
}

void ScriptThread::handleControlTag(int code)
{
    const bool seeking = flags_ & Seeking;
    const bool streaming = streamSound_ && streamSound_->channel;
    switch (code) {
    case ShowFrame:
        showFrame();
        break;
    case PlaceObject:
        placeObject();
        break;
    case RemoveObject:
        removeObject(true);
        break;
    case RemoveObject2:
        removeObject(false);
        break;
    case SetBackgroundColor:
        if (displayList_)
            player_->setBackgroundColor(displayList_, reader_.readColor(false) & 0xFFFFFF, 1);
        break;
    case DoAction:
        doAction();
        break;
    case StartSound:
        if (!streaming && !seeking)
            startSound(reader_, reader_.readU16());
        break;
    case SoundStreamHead: case SoundStreamHead2:
        soundStreamHead();
        break;
    case SoundStreamBlock:
        if (!streaming && !seeking)
            soundStreamBlock();
        break;
    case PlaceObject2:
        placeObject2(2);
        break;
    case PlaceObject3:
        placeObject2(3);
        break;
    case PlaceObject4:
        placeObject2(4);
        break;
    case FrameLabel:
        currentLabelPosition_ = reader_.position();
        currentLabelEnd_ = reader_.end();
        break;
    case DoInitAction:
        doInitAction();
        break;
    case VideoFrame:
        videoFrame();
        break;
    case SetTabIndex:
        setTabIndex();
        break;
    case StartSound2:
        if (!streaming && !seeking)
            startSound2();
        break;
    default:
        break;
    }
}

void ScriptThread::showFrame()
{
    doAbcTags();
    ++currentFrame_;
    if (!(flags_ & Seeking) && movie_->isQS3() && displayObject_) {
        if (ScriptVmServices* vm = player_->vmCore()) {
            if (isOwnTimeline() && !vm->hasScriptObject(displayObject_)) {
                vm->enqueueConstruct(displayObject_);
                vm->enqueueFrameScript(displayObject_);
            } else if (vm->hasFrameScripts(displayObject_)) {
                vm->enqueueFrameScript(displayObject_);
            }
        }
    }
    if (isOwnTimeline() && !movie_->isQS3() && movie_->loaderInfo() && !movie_->loadEventSent()) {
        movie_->markLoadEventSent();
        movie_->loaderInfo()->setContent(displayObject_);
        movie_->loaderInfo()->completeInit();
    }
}

void ScriptThread::doAbcTags()
{
    if (scriptBlockPosition_ == noPosition || !movie_->isQS3())
        return;
    ScriptVmServices* vm = player_->ensureVmCore();
    if (!vm)
        return;

    SwfReader blocks;
    blocks.initFrom(reader_, scriptBlockPosition_, -1);
    for (;;) {
        int32_t length = 0;
        const int code = blocks.readTagHeader(bytesLoaded_, &length);
        if (code < 2 || blocks.error())
            break;
        const int32_t bodyEnd = blocks.end();
        if ((code == DoAbc || code == DoAbc2) && !handledBlocks_.contains(blocks.position())) {
            handledBlocks_.put(blocks.position(), 0);
            bool runNow = true;
            if (code == DoAbc2) {
                runNow = !(blocks.readU32() & 1);
                blocks.skipString();
            }
            const int32_t blockLength = bodyEnd - blocks.position();
            if (!blocks.error() && blockLength >= 0) {
                const uint8_t* block = blocks.data() + blocks.position();
                if (blockLength == 0 || (blockLength >= 4 && readWord(block) == 0))
                    vm->handleAbcBlock(block, blockLength, movie_, runNow);
                else if (player_->debuggerMode())
                    player_->showUncompiledScriptAlert();
            }
        }
        blocks.setPosition(bodyEnd);
    }

    blocks.initFrom(reader_, scriptBlockPosition_, -1);
    bool allBound = true;
    for (;;) {
        int32_t length = 0;
        const int code = blocks.readTagHeader(bytesLoaded_, &length);
        if (code <= 0 || code == ShowFrame || blocks.error())
            break;
        const int32_t bodyEnd = blocks.end();
        if (code == SymbolClass && !handledBlocks_.contains(blocks.position())) {
            handledBlocks_.put(blocks.position(), 0);
            const int symbols = blocks.readU16();
            for (int i = 0; i < symbols; ++i) {
                const uint16_t id = blocks.readU16();
                const char* name = blocks.readString();
                if (blocks.error() || !name) {
                    player_->reportBadContent();
                    allBound = false;
                    break;
                }
                SCharacter* character = id ? movie_->findCharacter(id) : nullptr;
                if (!vm->bindSymbolClass(movie_, character, name))
                    allBound = false;
            }
        }
        blocks.setPosition(bodyEnd);
    }
    if (allBound && !blocks.error())
        vm->runPendingScriptInits();
    scriptBlockPosition_ = noPosition;
}

void ScriptThread::defineShape(int code)
{
    SCharacter* shape = movie_->defineCharacter(reader_.readU16(), SCharacter::Shape);
    if (!shape)
        return;
    shape->tagCode = uint8_t(code);
    shape->bounds = reader_.readRect();
    shape->edgeBounds = shape->bounds;
    if (code == DefineShape4) {
        shape->edgeBounds = reader_.readRect();
        shape->shapeFlags = reader_.readU8();
    }
    setRestAsData(reader_, shape);
}

void ScriptThread::defineMorphShape(int code)
{
    SCharacter* morph = movie_->defineCharacter(reader_.readU16(), SCharacter::MorphShape);
    if (!morph)
        return;
    morph->tagCode = uint8_t(code);
    morph->bounds = morph->edgeBounds = reader_.readRect();
    morph->endBounds = morph->endEdgeBounds = reader_.readRect();
    if (code == DefineMorphShape2) {
        morph->edgeBounds = reader_.readRect();
        morph->endEdgeBounds = reader_.readRect();
        morph->morphFlags = reader_.readU8();
    }
    setRestAsData(reader_, morph);
}

void ScriptThread::defineBits()
{
    const uint16_t id = reader_.readU16();
    const int32_t afterId = reader_.position();
    if (reader_.end() - afterId < 8 || afterId < 8) {
        reader_.setError();
        return;
    }
    SCharacter* bitmap = movie_->defineCharacter(id, SCharacter::Bitmap);
    if (!bitmap)
        return;
    bitmap->tagCode = uint8_t(reader_.tagCode());
    // The bitmap decoder re-reads the tag's header, which is the 8 bytes before the data
    // of a long-form tag.
    bitmap->data.position = afterId - 8;
    bitmap->data.length = reader_.end() - bitmap->data.position;
    bitmap->dataOffset = bitmap->data.position + baseOffset_;
    player_->createBitmapCore(bitmap);
}

void ScriptThread::defineButton()
{
    SCharacter* button = movie_->defineCharacter(reader_.readU16(), SCharacter::Button);
    if (!button)
        return;
    button->tagCode = uint8_t(reader_.tagCode());
    button->trackAsMenu = reader_.tagCode() == DefineButton2 ? reader_.readU8() : 0;
    setRestAsData(reader_, button);
}

void ScriptThread::defineButtonExtra(bool sound)
{
    SCharacter* button = movie_->findCharacter(reader_.readU16());
    if (!button || button->kind != SCharacter::Button)
        return;
    SCharacter::Range& range = sound ? button->buttonSound : button->buttonCxform;
    if (range.present())
        return;
    range.position = reader_.position();
    range.length = reader_.bytesLeftInTag() > 0 ? reader_.bytesLeftInTag() : 0;
}

void ScriptThread::jpegTables()
{
    if (movie_->jpegTablesPosition() < 0)
        movie_->setJpegTables(reader_.position(), reader_.bytesLeftInTag());
}

void ScriptThread::defineFont()
{
    SCharacter* font = movie_->defineCharacter(reader_.readU16(), SCharacter::Font);
    if (!font)
        return;
    font->tagCode = DefineFont;
    font->font = std::make_unique<SCharacter::FontFields>();
    setRestAsData(reader_, font);
    if (!reader_.checkOffsetTable(0, false))
        fatal();
}

bool ScriptThread::registerFontName(SCharacter* font, bool fromFontInfo)
{
    if (reader_.position() < 0 || reader_.pastBuffer()) {
        player_->reportBadContent();
        return false;
    }
    const int nameLength = reader_.readU8();
    char name[256] = {};
    if (reader_.readBytes(name, nameLength) != nameLength) {
        fatal();
        return false;
    }
    const std::string text(name, strnlen(name, size_t(nameLength)));
    font->font->name = text;
    uint32_t style = 0;
    if (fromFontInfo) {
        const uint8_t flags = reader_.readU8();
        style = ((flags >> 1) & 1) | ((flags >> 2) & 1) << 1 | ((flags >> 5) & 1) << 6;
        if (reader_.tagCode() == DefineFontInfo2)
            font->font->language = reader_.readU8();
        else
            font->font->language = (flags & 0x40) ? 2 : 1;
    } else {
        style = font->font->flags & 0x43;
    }
    movie_->registerFontName(std::string(1, char(32 + style)) + text, font, false);
    return true;
}

void ScriptThread::defineFontInfo()
{
    SCharacter* font = movie_->findCharacter(reader_.readU16());
    if (!font || font->kind != SCharacter::Font || !font->font)
        return;
    if (!font->font->info.present()) {
        font->font->info.position = reader_.position();
        font->font->info.length = reader_.bytesLeftInTag() > 0 ? reader_.bytesLeftInTag() : 0;
    }
    font->font->infoTagCode = uint8_t(reader_.tagCode());
    registerFontName(font, true);
}

void ScriptThread::defineFont2()
{
    SCharacter* font = movie_->defineCharacter(reader_.readU16(), SCharacter::Font);
    if (!font)
        return;
    font->tagCode = uint8_t(reader_.tagCode());
    font->font = std::make_unique<SCharacter::FontFields>();
    SCharacter::FontFields& fields = *font->font;
    fields.flags = reader_.readU8();
    fields.language = reader_.readU8();
    if (movie_->version() <= 5)
        fields.language = (fields.flags & 0x40) ? 2 : 1;
    if (fields.language == 0)
        fields.language = 1;
    if (!registerFontName(font, false) || player_->fatalError())
        return;
    fields.glyphCount = reader_.readU16();
    setRestAsData(reader_, font);
    const bool wideOffsets = fields.flags & 0x08;
    const int32_t tableStart = reader_.position();
    if (!reader_.checkOffsetTable(fields.glyphCount, wideOffsets)) {
        fatal();
        return;
    }
    if (!(fields.flags & 0x80))
        return;

    const int entrySize = wideOffsets ? 4 : 2;
    const int64_t codeEntry = tableStart + int64_t(fields.glyphCount) * entrySize;
    const int32_t dataLength = font->data.length;
    int64_t codeTableOffset = INT64_MAX;
    if (codeEntry + entrySize <= reader_.end() && codeEntry + entrySize <= reader_.bufferLength()) {
        const uint8_t* entry = reader_.data() + codeEntry;
        codeTableOffset = wideOffsets ? int64_t(readWord(entry)) : int64_t(entry[0] | entry[1] << 8);
    }
    if (codeTableOffset > dataLength) {
        player_->reportBadContent();
        return;
    }
    if (dataLength >= bytesLoaded_) {
        fatal();
        return;
    }
    fields.zones.reset();
    const bool wideCodes = fields.flags & 0x04;
    SwfReader layout;
    layout.initFrom(reader_, int32_t(tableStart + codeTableOffset), reader_.end());
    skipBytes(layout, int64_t(fields.glyphCount) * (wideCodes ? 2 : 1) + 6 + int64_t(fields.glyphCount) * 2);
    if (layout.error())
        return;
    fields.boundsTable.reserve(fields.glyphCount);
    for (int i = 0; i < fields.glyphCount && layout.position() < layout.end(); ++i)
        fields.boundsTable.push_back(layout.readRect());
    const int kerningCount = layout.position() + 2 <= layout.end() ? layout.readU16() : 0;
    const int recordSize = wideCodes ? 6 : 4;
    for (int i = 0; i < kerningCount && layout.end() - layout.position() >= recordSize; ++i) {
        const uint32_t first = wideCodes ? layout.readU16() : layout.readU8();
        const uint32_t second = wideCodes ? layout.readU16() : layout.readU8();
        fields.kerning[first << 16 | second] = int16_t(layout.readU16());
    }
}

void ScriptThread::defineFont4()
{
    SCharacter* font = movie_->defineCharacter(reader_.readU16(), SCharacter::Font);
    if (!font)
        return;
    font->tagCode = DefineFont4;
    font->font = std::make_unique<SCharacter::FontFields>();
    font->font->isFont4 = true;
    const uint8_t flags = reader_.readU8();
    font->font->flags = flags;
    std::string name;
    if (!reader_.copyString(name)) {
        fatal();
        return;
    }
    font->font->name = name;
    movie_->registerFontName(std::string(1, char(32 + (flags & 3))) + name, font, true);
    if (flags & 4)
        setRestAsData(reader_, font);
    if (reader_.error())
        fatal();
}

void ScriptThread::defineFontAlignZones()
{
    SCharacter* font = movie_->findCharacter(reader_.readU16());
    if (!font || font->kind != SCharacter::Font || !font->font)
        return;
    SCharacter::FontFields& fields = *font->font;
    fields.thicknessHint = uint8_t(reader_.readU8() >> 6);
    if (fields.glyphCount == 0 || fields.zones || !(fields.flags & 0x80))
        return;
    // The code table follows the offset table; its offset is the entry after the last glyph.
    const bool wideOffsets = fields.flags & 0x08;
    const int entrySize = wideOffsets ? 4 : 2;
    const int64_t codeEntry = font->data.position + int64_t(fields.glyphCount) * entrySize;
    const int64_t fontEnd = int64_t(font->data.position) + font->data.length;
    if (codeEntry + entrySize > fontEnd || fontEnd > reader_.bufferLength()) {
        player_->reportBadContent();
        return;
    }
    const uint8_t* entry = reader_.data() + codeEntry;
    const int64_t codeTable = font->data.position + (wideOffsets ? int64_t(readWord(entry)) : int64_t(entry[0] | entry[1] << 8));
    const bool wideCodes = fields.flags & 0x04;
    if (codeTable + int64_t(fields.glyphCount) * (wideCodes ? 2 : 1) > fontEnd) {
        player_->reportBadContent();
        return;
    }
    auto zones = std::make_unique<std::unordered_map<uint16_t, SCharacter::ZoneRecord>>();
    const uint8_t* codes = reader_.data() + codeTable;
    for (int i = 0; i < fields.glyphCount; ++i) {
        const uint16_t code = wideCodes ? uint16_t(codes[2 * i] | codes[2 * i + 1] << 8) : codes[i];
        SCharacter::ZoneRecord record;
        const int count = reader_.readU8();
        if (count >= 2) {
            record.zone1 = reader_.readU32();
            record.zone2 = reader_.readU32();
            skipBytes(reader_, int64_t(count - 2) * 4);
        } else {
            skipBytes(reader_, int64_t(count) * 4);
        }
        record.mask = reader_.readU8();
        if (reader_.error() || reader_.position() > reader_.end()) {
            reader_.clearError();
            return;
        }
        (*zones)[code] = record;
    }
    fields.zones = std::move(zones);
}

void ScriptThread::defineText()
{
    SCharacter* text = movie_->defineCharacter(reader_.readU16(), SCharacter::StaticText);
    if (!text)
        return;
    text->tagCode = uint8_t(reader_.tagCode());
    text->bounds = text->edgeBounds = reader_.readRect();
    setRestAsData(reader_, text);
}

void ScriptThread::defineEditText()
{
    SCharacter* text = movie_->defineCharacter(reader_.readU16(), SCharacter::EditText);
    if (!text)
        return;
    text->tagCode = DefineEditText;
    text->bounds = text->edgeBounds = reader_.readRect();
    setRestAsData(reader_, text);
    reader_.readU8();
    const uint8_t second = reader_.readU8();
    if (!(second & 1))
        player_->markDeviceFontText(displayList_);
}

void ScriptThread::defineSprite()
{
    SCharacter* sprite = movie_->defineCharacter(reader_.readU16(), SCharacter::Sprite);
    if (!sprite)
        return;
    sprite->tagCode = DefineSprite;
    sprite->spriteFrameCount = reader_.readU16();
    sprite->spriteTagStreamLength = reader_.bytesLeftInTag();
    setRestAsData(reader_, sprite);
    sprite->initActionsDone = false;
}

void ScriptThread::defineSound(SwfReader& reader, bool internal)
{
    const uint16_t id = reader.readU16();
    SCharacter* sound = movie_->defineCharacter(id, SCharacter::Sound);
    if (!sound)
        return;
    sound->tagCode = uint8_t(reader.tagCode());
    sound->soundFormat = reader.readU8();
    sound->soundSampleCount = reader.readU32();
    switch (sound->soundFormat >> 4) {
    case 2:
        sound->soundLatencySeek = int16_t(reader.readU16());
        break;
    case 9: case 10: case 12: case 13: case 14: case 15:
        movie_->freeCharacter(id, true);
        return;
    default:
        sound->soundLatencySeek = 0;
        break;
    }
    if (reader.position() > reader.end()) {
        fatal();
        return;
    }
    sound->data.position = reader.position();
    sound->data.length = reader.end() - reader.position();
    sound->dataOffset = reader.position() + baseOffset_;
    sound->soundInternal = internal;
    if (SoundServices* sound_services = player_->sound())
        sound_services->defineSound(sound);
}

void ScriptThread::defineVideoStream()
{
    SCharacter* video = movie_->defineCharacter(reader_.readU16(), SCharacter::Video);
    if (!video)
        return;
    video->tagCode = DefineVideoStream;
    video->video = std::make_unique<SCharacter::VideoFields>();
    SCharacter::VideoFields& fields = *video->video;
    fields.frameCount = reader_.readU16();
    const int32_t width = reader_.readU16();
    const int32_t height = reader_.readU16();
    video->bounds = SRECT {0, width * 20, 0, height * 20};
    video->edgeBounds = video->bounds;
    fields.flags = uint8_t(reader_.readU8() & ~1);
    fields.codecId = reader_.readU8();
    fields.framePositions.assign(fields.frameCount, 0);
    fields.frameLengths.assign(fields.frameCount, 0);
}

void ScriptThread::videoFrame()
{
    SCharacter* video = movie_->findCharacter(reader_.readU16());
    if (!video || video->kind != SCharacter::Video || !video->video || video->video->frameCount == 0)
        return;
    const int index = reader_.readU16() % video->video->frameCount;
    video->video->framePositions[index] = reader_.position();
    video->video->frameLengths[index] = reader_.bytesLeftInTag() > 0 ? reader_.bytesLeftInTag() : 0;
}

void ScriptThread::defineBinaryData()
{
    const uint16_t id = reader_.readU16();
    reader_.readU32();
    SCharacter* binary = movie_->defineCharacter(id, SCharacter::BinaryData);
    if (!binary)
        return;
    binary->tagCode = DefineBinaryData;
    setRestAsData(reader_, binary);
}

void ScriptThread::defineSceneAndFrameLabelData()
{
    auto data = std::make_unique<SceneAndLabelData>();
    // Both tables are a count followed by (number, name) entries; any shortfall is bad content.
    auto readTable = [this](auto&& store) {
        const uint32_t count = reader_.readEncodedU32();
        if (reader_.pastBuffer() || count > uint32_t(reader_.bufferLength() - reader_.position()))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t number = int32_t(reader_.readEncodedU32());
            const char* name = reader_.readString();
            if (reader_.pastBuffer() || !name)
                return false;
            store(number, name);
        }
        return true;
    };
    const bool read = readTable([&](int32_t frameOffset, const char* name) {
        SceneAndLabelData::Scene scene;
        scene.frameOffset = frameOffset;
        scene.name = name;
        data->scenes.push_back(std::move(scene));
    }) && readTable([&](int32_t frame, const char* name) {
        SceneAndLabelData::Label label;
        label.frame = frame;
        label.name = name;
        data->labels.push_back(std::move(label));
    });
    if (!read) {
        player_->reportBadContent();
        return;
    }
    // Scenes start in frame order inside the movie, so that every scene has a length of 0 or more.
    int32_t previousOffset = 0;
    for (const SceneAndLabelData::Scene& scene : data->scenes) {
        if (scene.frameOffset < previousOffset || (scene.frameOffset > 0 && scene.frameOffset >= frameCount_)) {
            player_->reportBadContent();
            return;
        }
        previousOffset = scene.frameOffset;
    }
    for (size_t i = 0; i < data->scenes.size(); ++i) {
        const int32_t nextOffset = i + 1 < data->scenes.size() ? data->scenes[i + 1].frameOffset : frameCount_;
        data->scenes[i].frameCount = nextOffset - data->scenes[i].frameOffset;
    }
    if (!data->scenes.empty())
        scenes_ = std::move(data);
}

void ScriptThread::textSettings()
{
    SCharacter* text = movie_->findCharacter(reader_.readU16());
    if (!text || (text->kind != SCharacter::StaticText && text->kind != SCharacter::EditText))
        return;
    text->textSettings.position = reader_.position();
    text->textSettings.length = reader_.bytesLeftInTag() > 0 ? reader_.bytesLeftInTag() : 0;
}

void ScriptThread::scalingGrid()
{
    SCharacter* character = movie_->findCharacter(reader_.readU16());
    if (!character)
        return;
    character->scalingGrid.position = reader_.position();
    character->scalingGrid.length = reader_.bytesLeftInTag() > 0 ? reader_.bytesLeftInTag() : 0;
}

void ScriptThread::exportAssets()
{
    const int count = reader_.readU16();
    if (reader_.error())
        return;
    for (int i = 0; i < count; ++i) {
        const uint16_t id = reader_.readU16();
        std::string name;
        const bool hasName = reader_.copyString(name);
        if (reader_.error())
            return;
        if (!hasName)
            continue;
        if (SCharacter* character = movie_->findCharacter(id))
            movie_->exportCharacter(character, name);
    }
}

void ScriptThread::importAssets(bool second)
{
    // Imports that trigger imports nest at most 32 deep, on the thread of the player importing.
    thread_local int nesting = 0;
    if (nesting >= 32)
        return;
    struct NestingScope {
        NestingScope() { ++nesting; }
        ~NestingScope() { --nesting; }
    } scope;

    const int32_t body = reader_.position();
    std::string url;
    if (!reader_.copyString(url) || url.empty())
        return;
    if (!player_->checkUrlSchemePolicy(url, movie_))
        return;
    movie_->recordImportTag(body, reader_.end(), uint8_t(reader_.tagCode()));
    if (ScriptPlayer* existing = player_->findMovieByUrl(url)) {
        movie_->setImportCursor(existing->layer());
        if (existing->isComplete() && !existing->refused())
            checkImports();
        return;
    }
    if (!second) {
        movie_->setImportCursor(player_->loadIntoNewLevel(url, movie_));
        return;
    }
    if (reader_.readU8() != 0) {
        reader_.readU8();
        movie_->setImportCursor(player_->loadIntoNewLevel(url, movie_->isQS3() ? movie_ : nullptr));
    }
}

bool ScriptThread::checkImports()
{
    if (!movie_ || movie_->importCursor() == -1)
        return true;
    if (movie_->importCheckPending() || !player_)
        return false;
    ScriptPlayer* exporter = player_->findMovieByLevel(movie_->importCursor());
    if (!exporter || !exporter->isComplete())
        return false;
    if (exporter != movie_ && (exporter->refused() || exporter->importCursor() != -1))
        return false;
    movie_->resolveImports(exporter, true);
    if (movie_->immediatePlay())
        advanceTo(frameCount_);
    return movie_->importCursor() == -1;
}

SCharacter* ScriptThread::wrapBitmap(SCharacter* bitmap)
{
    auto shape = std::make_unique<SCharacter>(movie_, SCharacter::bitmapShapeId, SCharacter::BitmapShape);
    shape->flags = SCharacter::privateRecord;
    shape->bitmap = bitmap;
    shape->bounds = shape->edgeBounds = bitmap->bounds;
    return movie_->adoptPrivateCharacter(std::move(shape));
}

void ScriptThread::placeObject()
{
    PlacementRecord placement;
    const uint16_t id = reader_.readU16();
    placement.depth = reader_.readU16();
    placement.matrix = reader_.readMatrix();
    placement.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix;
    if (reader_.position() < reader_.end()) {
        placement.colorTransform = reader_.readColorTransform(false);
        placement.flags |= PlacementRecord::HasColorTransform;
    }
    placement.character = movie_->findCharacter(id);
    if (!placement.character)
        return;
    placement.movieVersion = movie_->version();
    placement.timeline = this;
    player_->placeObject(displayObject_, placement);
}

void ScriptThread::placeObject2(int variant)
{
    PlacementRecord placement;
    uint32_t flags = reader_.readU8();
    if (variant >= 3)
        flags |= uint32_t(reader_.readU8()) << 8;
    placement.flags = flags;
    placement.depth = reader_.readU16();
    placement.timeline = this;

    if ((flags & PlacementRecord::HasClassName) && movie_->isQS3()) {
        std::string className;
        if (!reader_.copyString(className))
            return;
        ScriptVmServices* vm = player_->ensureVmCore();
        placement.character = vm ? vm->resolveClassSymbol(movie_, className) : nullptr;
        if (!placement.character)
            return;
        if (flags & PlacementRecord::HasImage) {
            if (placement.character->kind != SCharacter::Bitmap)
                return;
            placement.character = wrapBitmap(placement.character);
        }
    } else if ((flags & PlacementRecord::HasImage) && (flags & PlacementRecord::HasCharacter)) {
        SCharacter* bitmap = movie_->findCharacter(reader_.readU16());
        if (!bitmap || bitmap->kind != SCharacter::Bitmap)
            return;
        placement.character = wrapBitmap(bitmap);
    } else if (flags & PlacementRecord::HasCharacter) {
        placement.character = movie_->findCharacter(reader_.readU16());
        if (!placement.character)
            return;
    }

    if (flags & PlacementRecord::HasMatrix)
        placement.matrix = reader_.readMatrixChecked();
    if (flags & PlacementRecord::HasColorTransform)
        placement.colorTransform = reader_.readColorTransformChecked(true);
    if (flags & PlacementRecord::HasRatio)
        placement.ratio = reader_.readU16();
    if (flags & PlacementRecord::HasName) {
        const char* name = reader_.readString();
        placement.name = name ? name : "";
    }
    if (flags & PlacementRecord::HasClipDepth)
        placement.clipDepth = reader_.readU16();
    if (flags & PlacementRecord::HasFilterList) {
        placement.filterData = reader_.data();
        placement.filterPosition = reader_.position();
        skipFilterList(reader_);
        placement.filterLength = reader_.position() - placement.filterPosition;
    }
    if (flags & PlacementRecord::HasBlendMode)
        placement.blendMode = reader_.readU8();
    if (flags & PlacementRecord::HasCacheAsBitmap)
        placement.cacheAsBitmap = reader_.readU8();
    if (flags & PlacementRecord::HasVisible)
        placement.visible = reader_.readU8();
    if (flags & PlacementRecord::OpaqueBackground) {
        if (reader_.bytesLeftInTag() < 4) {
            reader_.setError();
            return;
        }
        placement.opaqueBackground = reader_.readColor(true);
    }
    if ((flags & PlacementRecord::HasClipActions) && !movie_->isQS3()) {
        if (reader_.position() > reader_.end()) {
            reader_.setError();
            return;
        }
        placement.clipActionsData = reader_.data();
        placement.clipActionsPosition = reader_.position();
        placement.clipActionsLength = reader_.bytesLeftInTag();
        placement.clipActionsFileOffset = reader_.position() + baseOffset_;
        reader_.setPosition(reader_.end());
    }
    placement.movieVersion = movie_->version();
    if (variant == 4 && movie_->isQS3() && reader_.position() < reader_.end() && !reader_.pastBuffer()) {
        if (ScriptVmServices* vm = player_->ensureVmCore()) {
            vm->decodePlacementMetadata(movie_, placement, reader_.data() + reader_.position(), reader_.bytesLeftInTag());
            placement.hasMetadata = true;
        }
    }
    if (reader_.error())
        return;
    if (flags & PlacementRecord::Move)
        player_->modifyObject(displayObject_, placement);
    else
        player_->placeObject(displayObject_, placement);
}

void ScriptThread::placeBitmap()
{
    SCharacter* bitmap = movie_->findCharacter(reader_.readU16());
    if (!bitmap || bitmap->kind != SCharacter::Bitmap)
        return;
    SCharacter* shape = wrapBitmap(bitmap);
    PlacementRecord placement;
    placement.depth = reader_.readU16();
    shape->bounds = shape->edgeBounds = reader_.readRect();
    placement.flags = PlacementRecord::HasCharacter | PlacementRecord::HasMatrix | PlacementRecord::HasColorTransform;
    placement.character = shape;
    placement.movieVersion = movie_->version();
    placement.timeline = this;
    player_->placeObject(displayObject_, placement);
}

void ScriptThread::removeObject(bool withCharacterId)
{
    if (withCharacterId)
        reader_.readU16();
    const uint16_t depth = reader_.readU16();
    if (!reader_.error())
        player_->removeObjectAtDepth(displayObject_, depth, nullptr);
}

bool ScriptThread::handlesActions() const
{
    return !(flags_ & Seeking) && !movie_->isQS3();
}

void ScriptThread::doAction()
{
    if (!handlesActions())
        return;
    ActionRecord record;
    record.movie = movie_;
    record.timeline = this;
    record.position = reader_.position();
    record.length = reader_.bytesLeftInTag();
    record.fileOffset = reader_.position() + baseOffset_;
    player_->queueActions(ActionRecord::Actions, record);
}

void ScriptThread::doInitAction()
{
    if (movie_->isQS3())
        return;
    SCharacter* sprite = movie_->findCharacter(reader_.readU16());
    if (!sprite || sprite->kind != SCharacter::Sprite || sprite->initActionsDone)
        return;
    ActionRecord record;
    record.movie = movie_;
    record.timeline = this;
    record.position = reader_.position();
    record.length = reader_.bytesLeftInTag();
    record.fileOffset = reader_.position() + baseOffset_;
    player_->queueActions(ActionRecord::InitActions, record);
    sprite->initActionsDone = true;
}

void ScriptThread::startSound(SwfReader& reader, uint16_t id)
{
    SCharacter* sound = movie_->findCharacter(id);
    SoundInfo info;
    reader.readSoundInfo(&info);
    if (!sound || sound->kind != SCharacter::Sound || reader.error())
        return;
    if (SoundServices* sounds = player_->sound())
        sounds->startSound(movie_, sound, info);
}

void ScriptThread::startSound2()
{
    if (!movie_->isQS3())
        return;
    std::string className;
    if (!reader_.copyString(className))
        return;
    ScriptVmServices* vm = player_->ensureVmCore();
    SCharacter* sound = vm ? vm->resolveClassSymbol(movie_, className) : nullptr;
    SoundInfo info;
    reader_.readSoundInfo(&info);
    if (!sound || sound->kind != SCharacter::Sound || reader_.error())
        return;
    if (SoundServices* sounds = player_->sound())
        sounds->startSound(movie_, sound, info);
}

void ScriptThread::scriptLimits()
{
    const int32_t depth = reader_.readU16();
    const int32_t timeoutSeconds = reader_.readU16();
    player_->setMaxRecursionDepth(depth);
    player_->setScriptTimeLimit(timeoutSeconds * 1000);
}

void ScriptThread::enableDebugger()
{
    DiagnosticsServices* diagnostics = player_->diagnostics();
    if (!diagnostics)
        return;
    const bool qs3 = movie_->isQS3();
    if (diagnostics->debuggerTagState() == 2)
        diagnostics->setDebuggerTagState(qs3 ? 1 : 0);
    const int state = diagnostics->debuggerTagState();
    if (!((state == 1 && qs3) || (state == 0 && !qs3)))
        return;
    reader_.readU16();
    diagnostics->telemetryMetric(".swf.debug", 1);
    const ScriptPlayer* root = player_->rootMovie();
    const bool rootMovie = movie_ == root || (root && root->isQS3());
    std::string password;
    if (rootMovie && reader_.copyString(password) && diagnostics->debuggerAllowsPassword())
        diagnostics->setDebuggerPassword(password);
}

void ScriptThread::enableTelemetry()
{
    DiagnosticsServices* diagnostics = player_->diagnostics();
    if (!diagnostics)
        return;
    if (movie_ != player_->rootMovie()) {
        if (diagnostics->telemetryConnected())
            diagnostics->telemetryError(".tlm.detailedMetrics.error", "EnableTelemetry tag on child SWF was ignored");
        return;
    }
    reader_.readU16();
    const int32_t rest = reader_.bytesLeftInTag();
    if ((rest != 0 && rest != 32) || reader_.error() || reader_.position() + rest > reader_.bufferLength())
        return;
    uint8_t digest[32] = {};
    if (rest == 32)
        reader_.readBytes(digest, 32);
    if (diagnostics->telemetryConnected())
        diagnostics->enableDetailedMetrics(rest == 32 ? digest : nullptr);
}

void ScriptThread::setTabIndex()
{
    const int32_t depth = reader_.readU16();
    const int32_t index = reader_.readU16();
    if (!reader_.error())
        player_->setTabIndex(displayObject_, depth, index);
}

} // namespace display
