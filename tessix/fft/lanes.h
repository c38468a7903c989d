#pragma once
/// `ScalarLanes`: the portable 4-lane float vector the FFT passes are written against. Every
/// operation works lane by lane in the same order as the SSE2 form (`Sse2Lanes`), so both
/// paths give bit-identical results.

namespace tessix::fftimpl {

struct ScalarLanes
{
    struct V
    {
        float x[4];

        friend V operator+(V a, V b) noexcept
        {
            return {{a.x[0] + b.x[0], a.x[1] + b.x[1], a.x[2] + b.x[2], a.x[3] + b.x[3]}};
        }
        friend V operator-(V a, V b) noexcept
        {
            return {{a.x[0] - b.x[0], a.x[1] - b.x[1], a.x[2] - b.x[2], a.x[3] - b.x[3]}};
        }
        friend V operator*(V a, V b) noexcept
        {
            return {{a.x[0] * b.x[0], a.x[1] * b.x[1], a.x[2] * b.x[2], a.x[3] * b.x[3]}};
        }
    };

    /// Aligned (16-byte) load and store.
    static V load(const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    static void store(float* p, V v) noexcept
    {
        p[0] = v.x[0];
        p[1] = v.x[1];
        p[2] = v.x[2];
        p[3] = v.x[3];
    }
    /// Unaligned load and store.
    static V loadu(const float* p) noexcept { return load(p); }
    static void storeu(float* p, V v) noexcept { store(p, v); }

    static V splat(float f) noexcept { return {{f, f, f, f}}; }

    /// Lanes in reverse order.
    static V reverse(V v) noexcept { return {{v.x[3], v.x[2], v.x[1], v.x[0]}}; }

    /// Transposes the 4 x 4 matrix whose rows are a, b, c, d.
    static void transpose(V& a, V& b, V& c, V& d) noexcept
    {
        V ta = {{a.x[0], b.x[0], c.x[0], d.x[0]}};
        V tb = {{a.x[1], b.x[1], c.x[1], d.x[1]}};
        V tc = {{a.x[2], b.x[2], c.x[2], d.x[2]}};
        V td = {{a.x[3], b.x[3], c.x[3], d.x[3]}};
        a = ta;
        b = tb;
        c = tc;
        d = td;
    }

    /// The even and odd elements of the 8 floats a, b: even = a0 a2 b0 b2, odd = a1 a3 b1 b3.
    static void uninterleave(V a, V b, V& even, V& odd) noexcept
    {
        even = {{a.x[0], a.x[2], b.x[0], b.x[2]}};
        odd = {{a.x[1], a.x[3], b.x[1], b.x[3]}};
    }

    /// The inverse of `uninterleave`: a = e0 o0 e1 o1, b = e2 o2 e3 o3.
    static void interleave(V even, V odd, V& a, V& b) noexcept
    {
        a = {{even.x[0], odd.x[0], even.x[1], odd.x[1]}};
        b = {{even.x[2], odd.x[2], even.x[3], odd.x[3]}};
    }
};

} // namespace tessix::fftimpl
