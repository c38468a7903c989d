#include "tessix/fft/fft_impl.h"

#include <cmath>

#include "tessix/core/heap.h"

namespace tessix::fftimpl {

namespace {

size_t roundUp16(size_t floats)
{
    return (floats + 15) & ~size_t(15);
}

struct Root
{
    double re;
    double im;
};

Root multiply(Root a, Root b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

// roots[k] = e^(-2 pi i k / count) for k < count (count a power of two), by repeated angle
// halving: each level takes the cosine and sine of half the previous angle once and rotates
// the entries already known by it. Kept in double so the float tables are correctly rounded
// to within an ulp.
void fillRoots(Root* roots, size_t count)
{
    roots[0] = {1.0, 0.0};
    const double twoPi = 6.283185307179586476925286766559;
    for (size_t step = count / 2, parts = 2; step >= 1; step /= 2, parts *= 2)
    {
        const double angle = -twoPi / double(parts);
        const Root half = {cos(angle), sin(angle)};
        for (size_t k = 0; k + step < count; k += 2 * step)
            roots[k + step] = multiply(roots[k], half);
        if (step == 1)
            break;
    }
}

} // namespace

ComplexTableLayout complexTableLayout(int L) noexcept
{
    ComplexTableLayout layout;
    if (L < 4)
        return layout;
    const size_t m = size_t(1) << L;
    const int stages = L - 2;
    size_t offset = 0;
    for (int p = 1; 2 * p + 1 <= stages - 1; ++p)
    {
        layout.radix4[p] = offset;
        offset = roundUp16(offset + 6 * (size_t(1) << (2 * p)));
    }
    if (stages % 2 == 1)
    {
        layout.radix2 = offset;
        offset = roundUp16(offset + 2 * (m / 8));
    }
    layout.finalPass = offset;
    offset = roundUp16(offset + 6 * (m / 4));
    layout.bitReverse = offset;
    offset += 1 + 2 * (size_t(1) << (L - 4));
    layout.totalFloats = roundUp16(offset);
    return layout;
}

void buildComplexTable(float* table, int L) noexcept
{
    const ComplexTableLayout layout = complexTableLayout(L);
    if (layout.totalFloats == 0)
        return;
    const size_t m = size_t(1) << L;
    Root* roots = static_cast<Root*>(safeMalloc(m * sizeof(Root)));
    fillRoots(roots, m);
    const int stages = L - 2;

    // Radix-4 pass p covers stages 2p and 2p+1 with G = 4^p groups; group g turns by
    // w = W^(M bitrev(g) / 4G), w^2 and w^3 = w * w^2.
    for (int p = 1; 2 * p + 1 <= stages - 1; ++p)
    {
        const size_t groups = size_t(1) << (2 * p);
        float* t = table + layout.radix4[p];
        for (size_t g = 0; g < groups; ++g)
        {
            const size_t e = (m / (4 * groups)) * size_t(reverseBits(g, 2 * p));
            const Root w = roots[e];
            const Root w2 = roots[2 * e];
            const Root w3 = multiply(w, w2);
            const float values[6] = {float(w.re),  float(w.im),  float(w2.re),
                                     float(w2.im), float(w3.re), float(w3.im)};
            memcpy(t + 6 * g, values, sizeof(values));
        }
    }
    // Closing radix-2 stage L-3 with G = M/8 groups: w = W^(M bitrev(g) / 2G).
    if (stages % 2 == 1)
    {
        const size_t groups = m / 8;
        float* t = table + layout.radix2;
        for (size_t g = 0; g < groups; ++g)
        {
            const Root w = roots[4 * size_t(reverseBits(g, L - 3))];
            t[2 * g] = float(w.re);
            t[2 * g + 1] = float(w.im);
        }
    }
    // Last pass: element r < M/4 turns by W^r, W^2r, W^3r; four lanes per vector.
    {
        float* t = table + layout.finalPass;
        for (size_t r = 0; r < m / 4; ++r)
        {
            float* block = t + 24 * (r / 4);
            const size_t lane = r % 4;
            const Root w = roots[r];
            const Root w2 = roots[2 * r];
            const Root w3 = multiply(w, w2);
            block[lane] = float(w.re);
            block[4 + lane] = float(w.im);
            block[8 + lane] = float(w2.re);
            block[12 + lane] = float(w2.im);
            block[16 + lane] = float(w3.re);
            block[20 + lane] = float(w3.im);
        }
    }
    // Bit reversal: 4 x 4 tiles; tile R (rows R, R+Q, R+2Q, R+3Q) swaps with tile
    // bitrev(R) (L-4 bits), each pair listed once.
    {
        int32_t* entries = reinterpret_cast<int32_t*>(table + layout.bitReverse);
        const size_t tiles = size_t(1) << (L - 4);
        int32_t count = 0;
        for (size_t r = 0; r < tiles; ++r)
        {
            const size_t partner = size_t(reverseBits(r, L - 4));
            if (partner < r)
                continue;
            entries[1 + 2 * count] = int32_t(r);
            entries[2 + 2 * count] = int32_t(partner);
            ++count;
        }
        entries[0] = count;
    }
    free(roots);
}

void smallFft(float* re, float* im, int L) noexcept
{
    if (L <= 0)
        return;
    if (L == 1)
    {
        const float ar = re[0], ai = im[0], br = re[1], bi = im[1];
        re[0] = ar + br;
        im[0] = ai + bi;
        re[1] = ar - br;
        im[1] = ai - bi;
        return;
    }
    // 4-point transforms of the elements at `first`, `first + stride`, ...
    auto dft4 = [](float* r, float* i, int first, int stride) {
        const int a = first, b = first + stride, c = first + 2 * stride, d = first + 3 * stride;
        const float sr = r[a] + r[c], si = i[a] + i[c];
        const float dr = r[a] - r[c], di = i[a] - i[c];
        const float tr = r[b] + r[d], ti = i[b] + i[d];
        const float ur = r[b] - r[d], ui = i[b] - i[d];
        r[a] = sr + tr;
        i[a] = si + ti;
        r[c] = sr - tr;
        i[c] = si - ti;
        // X1 = d - i u, X3 = d + i u
        r[b] = dr + ui;
        i[b] = di - ur;
        r[d] = dr - ui;
        i[d] = di + ur;
    };
    if (L == 2)
    {
        dft4(re, im, 0, 1);
        return;
    }
    // L == 3: two 4-point transforms of the even and odd elements, then one radix-2 stage.
    dft4(re, im, 0, 2);
    dft4(re, im, 1, 2);
    constexpr float kHalfRoot = 0.70710678118654752f;
    const float wr[4] = {1.0f, kHalfRoot, 0.0f, -kHalfRoot};
    const float wi[4] = {0.0f, -kHalfRoot, -1.0f, -kHalfRoot};
    float outRe[8], outIm[8];
    for (int k = 0; k < 4; ++k)
    {
        const float er = re[2 * k], ei = im[2 * k];
        const float orr = re[2 * k + 1], oi = im[2 * k + 1];
        const float tr = orr * wr[k] - oi * wi[k];
        const float ti = orr * wi[k] + oi * wr[k];
        outRe[k] = er + tr;
        outIm[k] = ei + ti;
        outRe[k + 4] = er - tr;
        outIm[k + 4] = ei - ti;
    }
    memcpy(re, outRe, sizeof(outRe));
    memcpy(im, outIm, sizeof(outIm));
}

} // namespace tessix::fftimpl
