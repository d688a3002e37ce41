#pragma once

#include <cstdio>

#include "player/ByteStream.h"

namespace player {

// Keeps the bytes in an unnamed temporary file and reads them back by position.
class FileByteStream : public ByteStream {
public:
    FileByteStream();
    ~FileByteStream() override;

    bool isOpen() const { return m_file != nullptr; }

    bool write(const void* bytes, std::uint32_t count) override;
    bool consume(std::uint32_t count) override;
    bool atEnd() const override { return m_readPosition >= m_writtenSize; }
    std::uint32_t available() const override;
    void setLimit(std::int64_t limit) override { m_limit = limit == 0 ? -1 : limit; }
    std::uint64_t size() const override { return m_writtenSize; }
    std::uint32_t read(void* destination, std::uint32_t count, bool peek) override;
    void reset() override;
    void seek(std::uint64_t position) override;
    std::uint64_t tell() const override { return m_readPosition; }

private:
    std::uint64_t m_readPosition = 0;
    std::uint64_t m_writtenSize = 0;
    std::int64_t m_limit = -1;
    std::FILE* m_file = nullptr;
};

}  // namespace player
