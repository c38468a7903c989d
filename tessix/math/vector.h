#pragma once
/// Small fixed-size vectors: integer points and sizes (`vec2i`), float positions (`vec2f`),
/// light colours and directions (`vec3f`) and sampled colours (`vec4f`). Plain values with
/// component-wise arithmetic and no code of their own beyond inline operators.

#include <cmath>
#include <cstdint>

namespace tessix
{

/// A vector of N components of type T. Component-wise operators; `dot` and `length` for
/// the float forms. [any-thread]
template <class T, int N> struct Vector;

template <class T> struct Vector<T, 2>
{
    T x, y;

    constexpr T& operator[](int i) noexcept { return i == 0 ? x : y; }
    constexpr const T& operator[](int i) const noexcept { return i == 0 ? x : y; }
    constexpr Vector operator+(const Vector& o) const noexcept { return {T(x + o.x), T(y + o.y)}; }
    constexpr Vector operator-(const Vector& o) const noexcept { return {T(x - o.x), T(y - o.y)}; }
    constexpr Vector operator*(const Vector& o) const noexcept { return {T(x * o.x), T(y * o.y)}; }
    constexpr Vector operator*(T s) const noexcept { return {T(x * s), T(y * s)}; }
    constexpr Vector operator-() const noexcept { return {T(-x), T(-y)}; }
    constexpr Vector& operator+=(const Vector& o) noexcept { return *this = *this + o; }
    constexpr Vector& operator-=(const Vector& o) noexcept { return *this = *this - o; }
    constexpr Vector& operator*=(T s) noexcept { return *this = *this * s; }
    constexpr bool operator==(const Vector&) const noexcept = default;
};

template <class T> struct Vector<T, 3>
{
    T x, y, z;

    constexpr T& operator[](int i) noexcept { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr const T& operator[](int i) const noexcept { return i == 0 ? x : (i == 1 ? y : z); }
    constexpr Vector operator+(const Vector& o) const noexcept
    {
        return {T(x + o.x), T(y + o.y), T(z + o.z)};
    }
    constexpr Vector operator-(const Vector& o) const noexcept
    {
        return {T(x - o.x), T(y - o.y), T(z - o.z)};
    }
    constexpr Vector operator*(const Vector& o) const noexcept
    {
        return {T(x * o.x), T(y * o.y), T(z * o.z)};
    }
    constexpr Vector operator*(T s) const noexcept { return {T(x * s), T(y * s), T(z * s)}; }
    constexpr Vector operator-() const noexcept { return {T(-x), T(-y), T(-z)}; }
    constexpr Vector& operator+=(const Vector& o) noexcept { return *this = *this + o; }
    constexpr Vector& operator-=(const Vector& o) noexcept { return *this = *this - o; }
    constexpr Vector& operator*=(T s) noexcept { return *this = *this * s; }
    constexpr bool operator==(const Vector&) const noexcept = default;
};

template <class T> struct Vector<T, 4>
{
    T x, y, z, w;

    constexpr T& operator[](int i) noexcept { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    constexpr const T& operator[](int i) const noexcept
    {
        return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
    }
    constexpr Vector operator+(const Vector& o) const noexcept
    {
        return {T(x + o.x), T(y + o.y), T(z + o.z), T(w + o.w)};
    }
    constexpr Vector operator-(const Vector& o) const noexcept
    {
        return {T(x - o.x), T(y - o.y), T(z - o.z), T(w - o.w)};
    }
    constexpr Vector operator*(const Vector& o) const noexcept
    {
        return {T(x * o.x), T(y * o.y), T(z * o.z), T(w * o.w)};
    }
    constexpr Vector operator*(T s) const noexcept
    {
        return {T(x * s), T(y * s), T(z * s), T(w * s)};
    }
    constexpr Vector operator-() const noexcept { return {T(-x), T(-y), T(-z), T(-w)}; }
    constexpr Vector& operator+=(const Vector& o) noexcept { return *this = *this + o; }
    constexpr Vector& operator-=(const Vector& o) noexcept { return *this = *this - o; }
    constexpr Vector& operator*=(T s) noexcept { return *this = *this * s; }
    constexpr bool operator==(const Vector&) const noexcept = default;
};

using vec2i = Vector<int32_t, 2>;
using vec2f = Vector<float, 2>;
using vec3i = Vector<int32_t, 3>;
using vec3f = Vector<float, 3>;
using vec4i = Vector<int32_t, 4>;
using vec4f = Vector<float, 4>;

/// Dot product. [any-thread]
template <class T, int N> constexpr T dot(const Vector<T, N>& a, const Vector<T, N>& b) noexcept
{
    T sum = T(0);
    for (int i = 0; i < N; ++i)
        sum += a[i] * b[i];
    return sum;
}

/// Euclidean length of a float vector. [any-thread]
template <int N> inline float length(const Vector<float, N>& v) noexcept
{
    return std::sqrt(dot(v, v));
}

/// Cross product of two 3-vectors. [any-thread]
template <class T>
constexpr Vector<T, 3> cross(const Vector<T, 3>& a, const Vector<T, 3>& b) noexcept
{
    return {T(a.y * b.z - a.z * b.y), T(a.z * b.x - a.x * b.z), T(a.x * b.y - a.y * b.x)};
}

/// The vector scaled to unit length; a zero (or non-finite) vector comes back unchanged, so a
/// degenerate direction never turns into NaN. [any-thread]
template <int N> inline Vector<float, N> normalized(const Vector<float, N>& v) noexcept
{
    float len = length(v);
    if (!(len > 0.0f) || !std::isfinite(len))
        return v;
    return v * (1.0f / len);
}

} // namespace tessix
