// Byte-for-byte comparison of blit kernel sets with the scalar reference set,
// shared by the unit tests and the build that lets the compiler use fused
// multiply-adds. Each check returns an empty string, or a description of the
// first pixel whose bytes differ.
#pragma once

#include <string>
#include <vector>

#include "gfx/blit_kernels.h"
#include "tests/unit/blend_cases.h"

// The factors blit_alpha is called with in the game.
const f32 GAME_FACTORS[] = {0.4f};

// A pair of rows drawn once by the reference and once by the kernels under
// test, in pieces of every length from 1 to a few steps of the widest SIMD
// set, so that every pixel meets every lane position and alignment, and the
// short pieces meet the odd-length paths too.
struct KernelRows {
    std::vector<u32> source, destination;
};

enum KernelKind { KERNEL_COPY, KERNEL_BLEND, KERNEL_FADED, KERNEL_UNIFORM, KERNEL_CUT_OUT, KERNEL_FILL_EMPTY };

// One kernel with its argument: the factor of KERNEL_FADED, the alpha of
// KERNEL_UNIFORM.
struct KernelCall {
    KernelKind kind;
    f32 factor;
    u32 alpha;
};

inline void run_kernel(const BlitKernels *kernels, KernelCall call, u32 *to, const u32 *from, i32 count)
{
    switch (call.kind) {
    case KERNEL_COPY: kernels->copy(to, from, count); break;
    case KERNEL_BLEND: kernels->blend(to, from, count); break;
    case KERNEL_FADED: kernels->blend_faded(to, from, count, call.factor); break;
    case KERNEL_UNIFORM: kernels->blend_uniform(to, from, count, call.alpha); break;
    case KERNEL_CUT_OUT: kernels->cut_out(to, from, count); break;
    case KERNEL_FILL_EMPTY: kernels->fill_empty(to, from, count); break;
    }
}

typedef std::vector<const BlitKernels *> KernelSets;

inline std::string compare_with_reference(const KernelSets &sets, KernelCall call, const KernelRows &rows)
{
    std::vector<u32> expected = rows.destination;
    i32 count = (i32)rows.source.size();
    run_kernel(&BLIT_KERNELS_SCALAR, call, expected.data(), rows.source.data(), count);
    const i32 longest_piece = 27;
    for (const BlitKernels *kernels : sets) {
        std::vector<u32> actual = rows.destination;
        for (i32 i = 0, piece = 1; i < count; i += piece, piece = piece % longest_piece + 1) {
            i32 n = piece < count - i ? piece : count - i;
            // The pixel after the piece must stay as it is (a copy that wrote
            // on would even give the right bytes there).
            u32 after = i + n < count ? actual[(size_t)(i + n)] : 0;
            run_kernel(kernels, call, actual.data() + i, rows.source.data() + i, n);
            if (i + n < count && actual[(size_t)(i + n)] != after) {
                return std::string(kernels->name) + ": a piece of " + std::to_string(n) + " pixels wrote past its end";
            }
        }
        for (i32 i = 0; i < count; i++) {
            if (actual[i] == expected[i]) continue;
            return std::string(kernels->name) + ": " + pixel_text(rows.source[i]) + " over " +
                   pixel_text(rows.destination[i]) + " gives " + pixel_text(actual[i]) + ", not " +
                   pixel_text(expected[i]);
        }
    }
    return "";
}

// A fixed sequence of pseudo-random numbers.
struct Scramble {
    u32 state = 0x9E3779B9u;
    u32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Every (source channel, destination channel) pair over an opaque
// destination, the source pixels having alpha source_alpha. Each colour byte
// runs through all 256 x 256 pairs, in a different order per byte.
inline std::string check_channel_pairs_over_opaque(const KernelSets &sets, KernelCall call, u32 source_alpha)
{
    KernelRows rows;
    rows.source.resize(256 * 256);
    rows.destination.resize(256 * 256);
    for (u32 s = 0; s < 256; s++) {
        for (u32 d = 0; d < 256; d++) {
            rows.source[s * 256 + d] = pixel(s, 255 - s, s ^ 0x5A, source_alpha);
            rows.destination[s * 256 + d] = pixel(d, d ^ 0xA5, 255 - d, 255);
        }
    }
    return compare_with_reference(sets, call, rows);
}

// The same for every source alpha.
inline std::string check_every_pair_over_opaque(const KernelSets &sets, KernelCall call)
{
    for (u32 alpha = 0; alpha < 256; alpha++) {
        std::string mismatch = check_channel_pairs_over_opaque(sets, call, alpha);
        if (!mismatch.empty()) return mismatch;
    }
    return "";
}

// count random source pixels over destination pixels made from random words.
template <typename DestinationOf>
inline std::string check_scrambled_pixels(const KernelSets &sets, KernelCall call, i32 count,
                                          DestinationOf destination_of)
{
    KernelRows rows;
    Scramble scramble;
    rows.source.resize((size_t)count);
    rows.destination.resize((size_t)count);
    for (i32 i = 0; i < count; i++) {
        rows.source[(size_t)i] = scramble.next();
        rows.destination[(size_t)i] = destination_of(scramble.next());
    }
    return compare_with_reference(sets, call, rows);
}

// count random pixels over random ones.
inline std::string check_random_pixels(const KernelSets &sets, KernelCall call, i32 count)
{
    return check_scrambled_pixels(sets, call, count, [](u32 d) { return d; });
}

// count random pixels over opaque ones with a translucent or empty pixel
// here and there, so that stretches of opaque destination pixels end at every
// place in a group.
inline std::string check_opaque_with_holes(const KernelSets &sets, KernelCall call, i32 count)
{
    return check_scrambled_pixels(sets, call, count, [](u32 d) {
        u32 alpha = d % 23 == 0 ? (d >> 8) % 255 : 255;
        return (d & 0x00FFFFFFu) | alpha << 24;
    });
}

// Every (source alpha, destination alpha) pair with all 256 source channel
// values and scattered destination channels, then random pixels.
inline std::string check_translucent_destinations(const KernelSets &sets, KernelCall call)
{
    KernelRows rows;
    Scramble scramble;
    for (u32 source_alpha = 0; source_alpha < 256; source_alpha++) {
        rows.source.clear();
        rows.destination.clear();
        for (u32 destination_alpha = 0; destination_alpha < 256; destination_alpha++) {
            for (u32 s = 0; s < 256; s++) {
                u32 d = scramble.next();
                rows.source.push_back(pixel(s, 255 - s, s ^ 0x5A, source_alpha));
                rows.destination.push_back((d & 0x00FFFFFFu) | destination_alpha << 24);
            }
        }
        std::string mismatch = compare_with_reference(sets, call, rows);
        if (!mismatch.empty()) return mismatch;
    }
    return check_random_pixels(sets, call, 1 << 22);
}

// The SIMD sets this processor runs (the scalar reference left out).
inline KernelSets simd_kernel_sets()
{
    const BlitKernels *sets[8];
    i32 count = blit_kernels_supported(sets, 8);
    return KernelSets(sets + 1, sets + count);
}
