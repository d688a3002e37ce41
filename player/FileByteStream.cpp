#include "player/FileByteStream.h"

#include <algorithm>
#include <unistd.h>

namespace player {

FileByteStream::FileByteStream()
    : m_file(std::tmpfile())
{
}

FileByteStream::~FileByteStream()
{
    if (m_file)
        std::fclose(m_file);
}

bool FileByteStream::write(const void* bytes, std::uint32_t count)
{
    if (count == 0)
        return true;
    if (!m_file || fseeko(m_file, static_cast<off_t>(m_writtenSize), SEEK_SET) != 0)
        return false;
    std::size_t written = std::fwrite(bytes, 1, count, m_file);
    m_writtenSize += written;
    return written == count;
}

bool FileByteStream::consume(std::uint32_t count)
{
    m_readPosition = std::min(m_readPosition + count, m_writtenSize);
    return true;
}

std::uint32_t FileByteStream::available() const
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(m_writtenSize - m_readPosition, 0xFFFFFFFFu));
}

std::uint32_t FileByteStream::read(void* destination, std::uint32_t count, bool peek)
{
    if (!m_file || count == 0 || fseeko(m_file, static_cast<off_t>(m_readPosition), SEEK_SET) != 0)
        return 0;
    auto bytesRead = static_cast<std::uint32_t>(std::fread(destination, 1, count, m_file));
    if (!peek)
        m_readPosition += bytesRead;
    return bytesRead;
}

void FileByteStream::reset()
{
    m_readPosition = 0;
    m_writtenSize = 0;
    if (m_file) {
        std::fflush(m_file);
        if (ftruncate(fileno(m_file), 0) == 0)
            std::rewind(m_file);
    }
}

void FileByteStream::seek(std::uint64_t position)
{
    if (position <= m_writtenSize)
        m_readPosition = position;
}

}  // namespace player
