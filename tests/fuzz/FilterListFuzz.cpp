// Filter lists of placement records: arbitrary bytes read as a list, then copied, compared and
// cleared. Until every kind reads its own record, a stand-in kind consumes each record's bytes the
// way the movie format lays them out, so that lists, counts and truncation are exercised.

#include "display/SwfReader.h"
#include "render/soft/filters/FilterList.h"
#include "render/soft/filters/PlayerFilter.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using display::SRECT;
using render::PlayerFilter;

class RecordFilter : public PlayerFilter {
 public:
    RecordFilter(int32_t id, uint32_t digest) : id_(id), digest_(digest) {}

    int32_t kind() const override { return id_; }
    void growBounds(const SRECT&, const SRECT& rect, SRECT& out, int32_t, const Scale&) const override { out = rect; }
    bool apply(render::BitmapSurface*, const SRECT&, render::BitmapSurface*, const SRECT&, const SRECT&, const Scale&,
               const render::RasterServices*) override
    {
        return false;
    }
    bool applyBand(render::BitmapSurface&, const SRECT&, render::BitmapSurface&, const SRECT&, const SRECT&,
                   const Scale&, void*, const SRECT*) override
    {
        return false;
    }
    const char* scriptClassName() const override { return "skellan.filters.BitmapFilter"; }
    std::unique_ptr<PlayerFilter> clone() const override { return std::make_unique<RecordFilter>(id_, digest_); }
    bool equals(const PlayerFilter& other) const override
    {
        return other.kind() == id_ && static_cast<const RecordFilter&>(other).digest_ == digest_;
    }

 private:
    int32_t id_;
    uint32_t digest_;
};

uint32_t consume(display::SwfReader& reader, int64_t count)
{
    uint32_t digest = 0;
    for (int64_t i = 0; i < count && !reader.error(); ++i)
        digest = digest * 31 + reader.readU8();
    return digest;
}

std::unique_ptr<PlayerFilter> readRecord(int32_t id, display::SwfReader& reader)
{
    int64_t bytes;
    switch (id) {
    case 0: bytes = 23; break;
    case 1: bytes = 9; break;
    case 2: bytes = 15; break;
    case 3: bytes = 27; break;
    case 4:
    case 7: bytes = int64_t(reader.readU8()) * 5 + 19; break;
    case 5: {
        const int64_t columns = reader.readU8();
        bytes = 8 + columns * reader.readU8() * 4 + 5;
        break;
    }
    case 6: bytes = 80; break;
    default: return nullptr;
    }
    return std::make_unique<RecordFilter>(id, consume(reader, bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    display::SwfReader reader;
    reader.init(data, 0, int32_t(size > 0x100000 ? 0x100000 : size));
    render::FilterList list;
    const int32_t end = list.readFromMovie(reader, readRecord);
    if (!reader.error() && end > int32_t(size))
        __builtin_trap();
    render::FilterList copy;
    copy.assign(list);
    if (!copy.equals(list) || copy.count() != list.count())
        __builtin_trap();
    list.clear();
    return 0;
}
