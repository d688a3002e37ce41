#pragma once

#include <cstddef>
#include <cstdint>

namespace player {

class CTFileManager;

// An open file of the platform file system. Deleting it closes it.
class CTFile {
public:
    explicit CTFile(CTFileManager& owner) : m_owner(owner) {}
    CTFile(const CTFile&) = delete;
    CTFile& operator=(const CTFile&) = delete;
    virtual ~CTFile() = default;

    // Bytes written; fewer than asked on error.
    virtual std::size_t write(const void* bytes, std::size_t count) = 0;
    virtual void close() = 0;
    // -1 when the size is unknown.
    virtual std::int64_t size() = 0;
    virtual bool read(void* buffer, std::size_t length, std::size_t* bytesRead) = 0;
    virtual const char* path() const = 0;

    // Writes only while the volume holding the file has more than a hundredth of its space
    // free; otherwise writes nothing and answers 0.
    std::size_t writeGuarded(const void* bytes, std::size_t count);

protected:
    CTFileManager& owner() const { return m_owner; }

private:
    CTFileManager& m_owner;
};

}  // namespace player
