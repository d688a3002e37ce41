#pragma once

#include <cstdint>
#include <string>

namespace api {

// The pieces of a peer group specifier text, all lower-case hexadecimal: numbers as
// variable-length unsigned integers, options (length, type, value), multicast addresses with their
// ports, and salted password digests. A failed encoding names the script error it raises.
class GroupspecEncoding {
public:
    enum class Fault { kNone, kArgument, kRange };

    struct Result {
        std::string hex;
        Fault fault = Fault::kNone;
        // The error's message; empty for most faults.
        const char* message = "";
    };

    // A port as script passed it: absent (null or undefined), and whether it counts as true.
    struct Port {
        bool given = false;
        bool truthy = false;
        double value = 0;
    };

    static bool hexByte(uint32_t value, std::string& out);
    static std::string vlu(uint32_t value);
    static std::string option(uint32_t type, const std::string& valueHex);
    static std::string hexOf(const uint8_t* bytes, size_t count);
    static std::string hexOf(const std::string& bytes) { return hexOf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

    // Four address bytes and two port bytes of a dotted IPv4 text, found anywhere in the text.
    static Result ipv4(const std::string& address, const Port& port);
    // Sixteen address bytes and two port bytes of an IPv6 text, with or without brackets, an
    // embedded IPv4 tail and a port after the closing bracket.
    static Result ipv6(const std::string& address, const Port& port);
    // Option 0x0a of a group address with its port, then the source address when one is given:
    // IPv6 when the address reads as IPv6, else IPv4.
    static Result multicastAddress(const std::string& address, const Port& port, const std::string* source);

    // The salt's bytes in hexadecimal followed by SHA-256(salt bytes, password bytes); the plain
    // digest without a salt.
    static std::string saltedSha256(const std::string* salt, const std::string& password);
    static std::string sha256Hex(const std::string& bytes);

    // A specifier text without its clear-text password options, for messages; "G:" alone when
    // the text does not read as a specifier.
    static std::string withoutAuthorizations(const std::string& specifier);
};

} // namespace api
