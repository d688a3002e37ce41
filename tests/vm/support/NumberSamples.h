#pragma once

// Random numbers and number texts where the fast and the exact number-text paths could part:
// shared by the agreement tests and the two-million-sample agreement benchmarks.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace vmtest {

// Doubles where digit choices are close: every exponent, subnormals, large
// integers (ties between shortest candidates), short decimals and binary
// fractions (ties when rounding fixed counts), and neighbours of powers of ten.
inline double sampleDouble(std::mt19937_64& random)
{
    double x = 0;
    switch (random() % 6) {
    case 0:
        do
            x = std::bit_cast<double>(random());
        while (!std::isfinite(x));
        return x;
    case 1:
        x = std::bit_cast<double>(random() % (uint64_t(1) << 52) + 1);
        break;
    case 2:
        x = std::ldexp(double(random() >> 11), int(random() % 80) - 10);
        break;
    case 3: {
        char text[48];
        std::snprintf(text, sizeof text, "%llue%d", (unsigned long long)(random() % 1000000000000ull),
                      int(random() % 50) - 30);
        x = std::strtod(text, nullptr);
        break;
    }
    case 4:
        x = std::ldexp(double(2 * (random() % 1000000) + 1), -int(random() % 30) - 1);
        break;
    default:
        x = std::nextafter(std::pow(10.0, int(random() % 600) - 300), random() % 2 ? 0.0 : 1e308);
        break;
    }
    return random() % 2 ? -x : x;
}

// Digit runs with dots anywhere and exponents past the range, or points
// halfway between neighbouring doubles and just beside them.
inline std::string sampleText(std::mt19937_64& random)
{
    std::string s;
    if (random() % 2) {
        int digits = int(random() % 60) + 1;
        int dot = int(random() % uint64_t(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == dot || random() % 50 == 0)
                s += '.';
            s += char('0' + random() % 10);
        }
        if (random() % 2)
            s.append(random() % 2 ? "e" : "E-").append(std::to_string(random() % 700));
        return s;
    }
    char buffer[160];
    double x = std::ldexp(double((random() >> 11) | (uint64_t(1) << 52)), int(random() % 2000) - 1100);
    long double midpoint = ((long double)x + std::nextafter(x, 1e308)) / 2;
    int nudge = int(random() % 3) - 1;
    midpoint = std::nextafter(midpoint, midpoint + nudge);
    return std::string(buffer, size_t(std::snprintf(buffer, sizeof buffer, "%.120Le", midpoint)));
}

} // namespace vmtest
