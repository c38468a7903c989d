/*
 * Parses numbers from text without consulting the locale, and packs 32-bit integers as
 * little-endian bytes for the state chunk. The parser walks one pointer through blanks, sign, base
 * prefix and integer digits, then an optional fraction and exponent, adding each digit into a
 * double. digitValue decides which characters count as digits in the chosen base.
 */
#include "tessix/core/binrange.h"

#include <cfloat>
#include <cmath>

namespace tessix {

namespace {

// Returns -1 for anything that is not a digit of base; the last check turns a digit at or above
// the base into -1.
int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

bool isSkippedBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

} // namespace

double stb__clex_parse_number_literal(const char* text, const char** end, bool* error,
                                      bool allowFloat) noexcept
{
    const char* p = text;
    while (isSkippedBlank(*p))
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    int base = 10;
    // Only a 0x or 0X prefix switches to hexadecimal; there 'e' is a digit, which is why
    // hexadecimal exponents use p.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
        base = 16;
        p += 2;
    }

    double value = 0;
    for (int d; (d = digitValue(*p, base)) >= 0; ++p)
        value = value * base + d;

    if (allowFloat)
    {
        if (*p == '.')
        {
            ++p;
            double scale = 1.0 / base;
            // Example with allowFloat: "0x1.8p3" gives 1, then 8/16 adds 0.5, and p3 multiplies by
            // 2^3, returning 12.
            for (int d; (d = digitValue(*p, base)) >= 0; ++p, scale /= base)
                value += d * scale;
        }
        bool hasExponent = base == 10 ? (*p == 'e' || *p == 'E') : (*p == 'p' || *p == 'P');
        if (hasExponent)
        {
            ++p;
            bool negativeExponent = false;
            if (*p == '+' || *p == '-')
            {
                negativeExponent = *p == '-';
                ++p;
            }
            // Cap the exponent: anything past a few thousand already over- or underflows.
            int exponent = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                if (exponent < 100000)
                    exponent = exponent * 10 + (*p - '0');
            double power = std::pow(base == 10 ? 10.0 : 2.0, exponent);
            // Zero is left alone so that 0e99999 does not become 0 times infinity, which would be
            // NaN.
            if (value != 0)
                value = negativeExponent ? value / power : value * power;
        }
    }

    if (end != nullptr)
        *end = p;
    if (error != nullptr)
        *error = false;

    // Saturation happens before the sign is applied, so an overflowing negative number becomes
    // -DBL_MAX.
    if (!std::isfinite(value))
        value = DBL_MAX;
    if (negative)
        value = -value;
    // Example: "-3000000000" without allowFloat is clamped to -2147483648.
    if (!allowFloat)
        value = std::fmin(std::fmax(value, -2147483648.0), 2147483647.0);
    return value;
}

// Example: 0x12345678 is appended as 78 56 34 12.
void writeInteger(Vec<uint8_t>& bytes, int32_t value) noexcept
{
    uint32_t u = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.pushBack(static_cast<uint8_t>(u >> shift));
}

int32_t readInteger(const uint8_t* bytes) noexcept
{
    uint32_t u = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
                 | uint32_t(bytes[3]) << 24;
    return static_cast<int32_t>(u);
}

} // namespace tessix
