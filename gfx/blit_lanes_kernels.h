// The blit kernels written once over LANES pixels at a time, with the lane
// operations of whichever of blit_lanes_128.h or blit_lanes_256.h the
// including file chose. Every lane performs the scalar blend's IEEE operations
// in the same order, so the bytes are those of blend_pixel. The one exception,
// the faded blend of opaque pixels over opaque pixels, mixes with integer
// weights for the alphas where they were compared with blend_pixel for every
// pair of channel values on first use and found equal. The including file is
// built with its instruction set and no fused multiply-add contraction.
#pragma once

#include <type_traits>
#include <utility>

#include "gfx/blit.h"
#include "gfx/blit_kernels.h"
#include "gfx/blit_rows.h"

// The helpers are forced inline: a call would pass every register through
// memory, which costs more than the arithmetic it wraps.
#define LANES_INLINE inline __attribute__((always_inline))

namespace {

// Every channel value stays below 256 (t and 1 - t never sum past 1 by more
// than a rounding step), so truncation alone gives what the scalar clamp does.
LANES_INLINE Lanes pack_pixels(Lanes c0, Lanes c1, Lanes c2, Lanes alpha)
{
    return lanes_or(lanes_or(c0, shift_left<8>(c1)), lanes_or(shift_left<16>(c2), shift_left<24>(alpha)));
}

// Over an opaque destination: Dc * (1 - sa) + Sc * sa.
template <int channel> LANES_INLINE Lanes mix_over_opaque(Lanes s, Lanes d, FloatLanes sa, FloatLanes keep)
{
    FloatLanes below = multiply(to_float(channel_of<channel>(d)), keep);
    return truncate(add(below, multiply(to_float(channel_of<channel>(s)), sa)));
}

// Over a translucent destination: Sc * t + Dc * (1 - t).
template <int channel> LANES_INLINE Lanes mix_over_translucent(Lanes s, Lanes d, FloatLanes t, FloatLanes keep)
{
    FloatLanes above = multiply(to_float(channel_of<channel>(s)), t);
    return truncate(add(above, multiply(to_float(channel_of<channel>(d)), keep)));
}

// keep is 1 - sa.
LANES_INLINE Lanes blend_over_opaque(Lanes s, Lanes d, FloatLanes sa, FloatLanes keep)
{
    return pack_pixels(mix_over_opaque<0>(s, d, sa, keep), mix_over_opaque<1>(s, d, sa, keep),
                       mix_over_opaque<2>(s, d, sa, keep), splat(255));
}

// Lanes with an opaque destination come out as blend_over_opaque would give
// them: the result alpha is exactly 1 there, so t is sa and the sums are the same.
LANES_INLINE Lanes blend_over_translucent(Lanes s, Lanes d, FloatLanes sa, Lanes destination_alpha)
{
    FloatLanes da = divide(to_float(destination_alpha), splat_float(255.0f));
    FloatLanes out_alpha = result_alpha(da, sa);
    FloatLanes t = divide(sa, out_alpha);
    FloatLanes keep = subtract(splat_float(1.0f), t);
    Lanes alpha = truncate(multiply(out_alpha, splat_float(255.0f)));
    return pack_pixels(mix_over_translucent<0>(s, d, t, keep), mix_over_translucent<1>(s, d, t, keep),
                       mix_over_translucent<2>(s, d, t, keep), alpha);
}

// alpha / 255, as the scalar blend divides.
LANES_INLINE FloatLanes alpha_fraction(Lanes alpha)
{
    return divide(to_float(alpha), splat_float(255.0f));
}

// blend_pixel in every lane, the source alphas being source_alpha; their
// fractions (alpha / 255) are known_fraction when known, else worked out
// only when needed. Lanes that the rule settles without arithmetic (an opaque
// source, an empty destination, a transparent source) are chosen afterwards,
// so whatever the arithmetic gives there is never seen.
template <bool fraction_known>
LANES_INLINE Lanes blend_lanes(Lanes s, Lanes d, Lanes source_alpha, FloatLanes known_fraction)
{
    const Lanes zero = splat(0), opaque = splat(255);
    Lanes destination_alpha = shift_right<24>(d);
    Lanes take_source = lanes_or(lanes_equal(source_alpha, opaque), lanes_equal(destination_alpha, zero));
    Lanes keep_destination = lanes_and_not(take_source, lanes_equal(source_alpha, zero));
    int settled = lane_bits(lanes_or(take_source, keep_destination));
    if (settled == ALL_LANES) return select_lanes(take_source, s, d);

    FloatLanes sa = fraction_known ? known_fraction : alpha_fraction(source_alpha);
    Lanes blended = lane_bits(lanes_equal(destination_alpha, opaque)) == ALL_LANES
                        ? blend_over_opaque(s, d, sa, subtract(splat_float(1.0f), sa))
                        : blend_over_translucent(s, d, sa, destination_alpha);
    if (settled == 0) return blended;
    return select_lanes(take_source, s, select_lanes(keep_destination, d, blended));
}

LANES_INLINE Lanes blend_pixels(Lanes s, Lanes d)
{
    return blend_lanes<false>(s, d, shift_right<24>(s), splat_float(0.0f));
}

// The alphas replaced, the colours kept.
LANES_INLINE Lanes with_alphas(Lanes s, Lanes alphas)
{
    return lanes_or(lanes_and(s, splat(0x00FFFFFFu)), shift_left<24>(alphas));
}

// Writes op(source, destination) over the row, LANES pixels at a time, for
// operations that treat each pixel on its own. A row of LANES pixels or more
// ends with a group that overlaps the one before: it is worked out from the
// pixels as they were before anything is stored, and stored last. A shorter
// row is loaded and stored lane by lane, with padding that every kernel
// leaves as it is (a transparent source over an opaque destination).
template <typename Op> LANES_INLINE void for_each_group(u32 *to, const u32 *from, i32 count, const Op &op)
{
    if (count < LANES) {
        if (count <= 0) return;
        Lanes s = load_partial(from, count, splat(0));
        Lanes d = load_partial(to, count, splat(0xFF000000u));
        store_partial(to, op(s, d), count);
        return;
    }
    i32 last = count - LANES;
    Lanes last_group = op(load_lanes(from + last), load_lanes(to + last));
    for (i32 i = 0; i < last; i += LANES) store_lanes(to + i, op(load_lanes(from + i), load_lanes(to + i)));
    store_lanes(to + last, last_group);
}

// The same for operations without arithmetic, four registers at a time, all
// loaded before any is stored (as in the copy, a store followed by a load 4
// KiB away stalls); their last few pixels are cheaper one by one than through
// partial loads and stores.
template <typename Op> LANES_INLINE void for_each_group_then_pixels(u32 *to, const u32 *from, i32 count, const Op &op)
{
    // Pixel by pixel up to an aligned destination, so that no store straddles
    // two cache lines.
    i32 i = 0;
    for (; i < count && ((uintptr_t)(to + i) & (LANES * 4 - 1)); i++) to[i] = op.pixel(from[i], to[i]);
    for (; i + 4 * LANES <= count; i += 4 * LANES) {
        Lanes s0 = load_lanes(from + i), s1 = load_lanes(from + i + LANES);
        Lanes s2 = load_lanes(from + i + 2 * LANES), s3 = load_lanes(from + i + 3 * LANES);
        Lanes d0 = load_lanes(to + i), d1 = load_lanes(to + i + LANES);
        Lanes d2 = load_lanes(to + i + 2 * LANES), d3 = load_lanes(to + i + 3 * LANES);
        store_lanes(to + i, op(s0, d0));
        store_lanes(to + i + LANES, op(s1, d1));
        store_lanes(to + i + 2 * LANES, op(s2, d2));
        store_lanes(to + i + 3 * LANES, op(s3, d3));
    }
    for (; i + LANES <= count; i += LANES) store_lanes(to + i, op(load_lanes(from + i), load_lanes(to + i)));
    for (; i < count; i++) to[i] = op.pixel(from[i], to[i]);
}

// The per-group operations of the kernels (functors rather than lambdas, so
// that they can be forced inline).
struct BlendOp {
    LANES_INLINE Lanes operator()(Lanes s, Lanes d) const { return blend_pixels(s, d); }
};

// Source alphas scaled by the factor and truncated, then blended.
struct FadedBlendOp {
    FloatLanes factor;
    LANES_INLINE Lanes operator()(Lanes s, Lanes d) const
    {
        return blend_pixels(with_alphas(s, truncate(multiply(to_float(shift_right<24>(s)), factor))), d);
    }
};

// The integer mix of opaque source pixels over opaque destination pixels.
struct MixOp {
    MixWeights weights;
    LANES_INLINE Lanes operator()(Lanes s, Lanes d) const { return mix_bytes(s, d, weights); }
};

// The faded blend over opaque destination pixels: a group of opaque source
// pixels takes the integer weights, any other the float arithmetic of
// blend_pixel over an opaque destination with the faded alphas. Nothing else
// of blend_pixel's rule applies there: a faded alpha stays below 255, and a
// faded alpha of 0 (a transparent pixel's) gives back the destination's bytes
// exactly, as Dc * 1 + Sc * 0.
struct FadeOverOpaqueOp {
    MixWeights weights;
    FloatLanes factor;
    LANES_INLINE Lanes operator()(Lanes s, Lanes d) const
    {
        if (all_opaque(s)) return mix_bytes(s, d, weights);
        FloatLanes sa = alpha_fraction(truncate(multiply(to_float(shift_right<24>(s)), factor)));
        return blend_over_opaque(s, d, sa, subtract(splat_float(1.0f), sa));
    }
};

// Over a group of opaque destination pixels, the most common case by far (a
// faded card over the board), an alpha strictly between 0 and 255 goes
// straight to the arithmetic: no lane is settled by the rule.
struct UniformBlendOp {
    Lanes alpha;
    FloatLanes fraction, keep;
    bool partial; // 0 < alpha < 255
    LANES_INLINE Lanes operator()(Lanes s, Lanes d) const
    {
        if (partial && all_opaque(d)) return blend_over_opaque(s, d, fraction, keep);
        return blend_lanes<true>(with_alphas(s, alpha), d, alpha, fraction);
    }
};

UniformBlendOp uniform_blend_op(u32 alpha)
{
    Lanes alphas = splat(alpha);
    FloatLanes fraction = alpha_fraction(alphas);
    return UniformBlendOp{alphas, fraction, subtract(splat_float(1.0f), fraction), alpha > 0 && alpha < 255};
}

// What an opaque destination keeps of itself and takes of the source at
// alpha, as whole parts of 255 / gcd(alpha, 255), packed as source weight,
// destination weight << 8 and multiplier << 16, the multiplier being 65536
// divided by that whole and rounded up. An alpha without a whole below 128
// has none and gets 0. Whether they give the float bytes is for
// weights_are_exact to find out.
u32 integer_weights_of(u32 alpha)
{
    if (alpha == 0 || alpha >= 255) return 0;
    u32 a = alpha, b = 255;
    while (b) {
        u32 rest = a % b;
        a = b;
        b = rest;
    }
    u32 whole = 255 / a;
    if (whole >= 128) return 0;
    return alpha / a | (255 - alpha) / a << 8 | (65535 / whole + 1) << 16;
}

MixWeights unpack_weights(u32 packed)
{
    return mix_weights(packed & 0xFF, packed >> 8 & 0xFF, packed >> 16);
}

// The blend of a row over opaque destination pixels with integer weights,
// from the start for as long as the destination is opaque (not at all when
// the row's last group is not). Returns how many pixels it has drawn; the
// rest are as they were. As in for_each_group, the last group may overlap the
// one before and is worked out before anything is stored. Four groups are
// loaded before any is stored: a load right behind a store to an address 4
// KiB apart waits for it, and loads issued early keep the memory busy. They
// share one test of their destination alphas; the weights are held in
// registers, which the stores could not change.
LANES_INLINE i32 blend_weighted(u32 *to, const u32 *from, i32 count, const MixWeights &weights)
{
    if (count < LANES) return 0;
    const MixWeights w = weights;
    i32 last = count - LANES;
    Lanes last_destination = load_lanes(to + last);
    if (!all_opaque(last_destination)) return 0;
    Lanes last_group = mix_bytes(load_lanes(from + last), last_destination, w);
    i32 i = 0;
    for (; i + 3 * LANES < last; i += 4 * LANES) {
        Lanes d0 = load_lanes(to + i), d1 = load_lanes(to + i + LANES);
        Lanes d2 = load_lanes(to + i + 2 * LANES), d3 = load_lanes(to + i + 3 * LANES);
        Lanes s0 = load_lanes(from + i), s1 = load_lanes(from + i + LANES);
        Lanes s2 = load_lanes(from + i + 2 * LANES), s3 = load_lanes(from + i + 3 * LANES);
        if (!all_opaque(lanes_and(lanes_and(d0, d1), lanes_and(d2, d3)))) return i;
        store_lanes(to + i, mix_bytes(s0, d0, w));
        store_lanes(to + i + LANES, mix_bytes(s1, d1, w));
        store_lanes(to + i + 2 * LANES, mix_bytes(s2, d2, w));
        store_lanes(to + i + 3 * LANES, mix_bytes(s3, d3, w));
    }
    // Up to three groups start before the last one, all loaded before any is
    // stored; the first stands in for those there are not. None of them
    // overlaps a stored group, so no load waits for a store.
    i32 rest = (last - i + LANES - 1) / LANES;
    if (rest > 0) {
        i32 at1 = rest > 1 ? i + LANES : i, at2 = rest > 2 ? i + 2 * LANES : i;
        Lanes d0 = load_lanes(to + i), d1 = load_lanes(to + at1), d2 = load_lanes(to + at2);
        Lanes s0 = load_lanes(from + i), s1 = load_lanes(from + at1), s2 = load_lanes(from + at2);
        if (!all_opaque(lanes_and(lanes_and(d0, d1), d2))) return i;
        store_lanes(to + i, mix_bytes(s0, d0, w));
        if (rest > 1) store_lanes(to + at1, mix_bytes(s1, d1, w));
        if (rest > 2) store_lanes(to + at2, mix_bytes(s2, d2, w));
    }
    store_lanes(to + last, last_group);
    return count;
}

// Rows drawn at once: each row of up to MOST_GROUPS_AT_ONCE groups is one
// straight run of code, expanded at compile time, without the branch at the
// end of a short loop that is mispredicted on every row. Every destination
// group of a row is loaded and tested before anything of the row is stored.

// The most groups in a row that is drawn at once.
const i32 MOST_GROUPS_AT_ONCE = 12;

// Whether a row of count pixels can be drawn at once.
LANES_INLINE bool fits_at_once(i32 count)
{
    return count >= LANES && count <= MOST_GROUPS_AT_ONCE * LANES;
}

// Calls draw(std::integral_constant<size_t, groups>()) for groups from 1 to
// MOST_GROUPS_AT_ONCE, so that the count of groups is known at compile time.
template <typename Draw> LANES_INLINE i32 with_group_count(i32 groups, const Draw &draw)
{
    switch (groups) {
    case 1: return draw(std::integral_constant<size_t, 1>());
    case 2: return draw(std::integral_constant<size_t, 2>());
    case 3: return draw(std::integral_constant<size_t, 3>());
    case 4: return draw(std::integral_constant<size_t, 4>());
    case 5: return draw(std::integral_constant<size_t, 5>());
    case 6: return draw(std::integral_constant<size_t, 6>());
    case 7: return draw(std::integral_constant<size_t, 7>());
    case 8: return draw(std::integral_constant<size_t, 8>());
    case 9: return draw(std::integral_constant<size_t, 9>());
    case 10: return draw(std::integral_constant<size_t, 10>());
    case 11: return draw(std::integral_constant<size_t, 11>());
    default: return draw(std::integral_constant<size_t, MOST_GROUPS_AT_ONCE>());
    }
}

// Whether every pixel of the groups d is opaque.
LANES_INLINE bool opaque_under(const Lanes *d, size_t groups)
{
    Lanes opacity = d[0];
    for (size_t k = 1; k < groups; k++) opacity = lanes_and(opacity, d[k]);
    return all_opaque(opacity);
}

// The groups of the integer mix of an opaque row start a register apart from
// the row's start, the last ending at the row's end.
template <size_t... k>
LANES_INLINE bool mix_groups_if_opaque(std::index_sequence<k...>, u32 *to, const u32 *from, i32 count,
                                       const MixOp &op)
{
    const size_t groups = sizeof...(k);
    const i32 at[] = {(k + 1 < groups ? (i32)(k * LANES) : count - LANES)...};
    Lanes d[] = {load_lanes(to + at[k])...};
    if (!opaque_under(d, groups)) return false;
    ((d[k] = op(load_lanes(from + at[k]), d[k])), ...);
    (store_lanes(to + at[k], d[k]), ...);
    return true;
}

// The integer mix of rows of `groups` groups while their destination is
// opaque; returns how many it has drawn. The arguments are copies of its own,
// held in registers: the stores could be taken to change anything else.
template <size_t groups>
i32 mix_rows_if_opaque(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows, const MixOp op)
{
    i32 j = 0;
    for (; j < rows; j++, to += to_stride, from += from_stride) {
        if (!mix_groups_if_opaque(std::make_index_sequence<groups>(), to, from, count, op)) break;
    }
    return j;
}

// mix_rows_if_opaque for rows of count pixels (LANES to MOST_GROUPS_AT_ONCE *
// LANES).
LANES_INLINE i32 mix_rows_at_once(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows,
                                  const MixOp &op)
{
    return with_group_count((count + LANES - 1) / LANES, [&](auto group_count) {
        return mix_rows_if_opaque<decltype(group_count)::value>(to, to_stride, from, from_stride, count, rows, op);
    });
}

// The faded rows of any source pixels over opaque ones: the first half of
// the groups start at the row's start and the rest end at its end, so the
// groups overlap mid-row and at a picture's rounded corners only the first
// and the last group hold pixels that are not opaque, which take the long
// float arithmetic. Over a stretch of such rows those two end groups are
// drawn first for every row, so that the float arithmetic of one row runs
// alongside that of the next instead of each waiting behind the mixes of the
// row before; the other groups follow row by row. In a row of three groups or
// fewer the end groups can overlap the others, so all of them are end groups
// there.

template <size_t groups> constexpr bool is_end_group(size_t k)
{
    return groups <= 3 || k == 0 || k + 1 == groups;
}

template <size_t groups> constexpr i32 mid_row_offset(size_t k, i32 count)
{
    return k < groups / 2 ? (i32)(k * LANES) : count - (i32)((groups - k) * LANES);
}

// The end groups of a row when every destination pixel of the row is opaque;
// returns whether it drew them.
template <size_t... k>
LANES_INLINE bool fade_ends_if_opaque(std::index_sequence<k...>, u32 *to, const u32 *from, i32 count,
                                      const FadeOverOpaqueOp &op)
{
    const size_t groups = sizeof...(k);
    const i32 at[] = {mid_row_offset<groups>(k, count)...};
    Lanes d[] = {load_lanes(to + at[k])...};
    if (!opaque_under(d, groups)) return false;
    ((is_end_group<groups>(k) ? (void)(d[k] = op(load_lanes(from + at[k]), d[k])) : (void)0), ...);
    ((is_end_group<groups>(k) ? store_lanes(to + at[k], d[k]) : (void)0), ...);
    return true;
}

// The other groups of a row, whose pixels the end groups do not touch.
template <size_t... k>
LANES_INLINE void fade_between_ends(std::index_sequence<k...>, u32 *to, const u32 *from, i32 count,
                                    const FadeOverOpaqueOp &op)
{
    const size_t groups = sizeof...(k);
    const i32 at[] = {mid_row_offset<groups>(k, count)...};
    Lanes d[] = {(is_end_group<groups>(k) ? splat(0) : op(load_lanes(from + at[k]), load_lanes(to + at[k])))...};
    ((is_end_group<groups>(k) ? (void)0 : store_lanes(to + at[k], d[k])), ...);
}

// The faded blend of rows of `groups` groups while their destination is
// opaque; returns how many it has drawn. The arguments are its own, as in
// mix_rows_if_opaque.
template <size_t groups>
i32 fade_rows_if_opaque(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows,
                        const FadeOverOpaqueOp op)
{
    const auto group_sequence = std::make_index_sequence<groups>();
    i32 drawn = 0;
    u32 *row_to = to;
    const u32 *row_from = from;
    for (; drawn < rows; drawn++, row_to += to_stride, row_from += from_stride) {
        if (!fade_ends_if_opaque(group_sequence, row_to, row_from, count, op)) break;
    }
    for (i32 j = 0; j < drawn; j++, to += to_stride, from += from_stride) {
        fade_between_ends(group_sequence, to, from, count, op);
    }
    return drawn;
}

// fade_rows_if_opaque for rows of count pixels (LANES to MOST_GROUPS_AT_ONCE *
// LANES).
LANES_INLINE i32 fade_rows_at_once(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows,
                                   const FadeOverOpaqueOp &op)
{
    return with_group_count((count + LANES - 1) / LANES, [&](auto group_count) {
        return fade_rows_if_opaque<decltype(group_count)::value>(to, to_stride, from, from_stride, count, rows, op);
    });
}

// Runs the weighted blend of alpha over opaque rows in which every colour
// byte meets all 256 x 256 pairs of source and destination values (in a
// different order per byte, so that bytes mixed up with each other show) and
// compares it with blend_pixel.
bool weights_are_exact(u32 alpha, u32 packed)
{
    MixWeights weights = unpack_weights(packed);
    u32 source[256], destination[256];
    for (u32 s = 0; s < 256; s++) {
        for (u32 d = 0; d < 256; d++) {
            source[d] = s | (255 - s) << 8 | (s ^ 0x5A) << 16 | 0xFF000000u;
            destination[d] = d | (d ^ 0xA5) << 8 | (255 - d) << 16 | 0xFF000000u;
        }
        if (blend_weighted(destination, source, 256, weights) != 256) return false;
        for (u32 d = 0; d < 256; d++) {
            u32 original = d | (d ^ 0xA5) << 8 | (255 - d) << 16 | 0xFF000000u;
            if (destination[d] != blend_pixel((source[d] & 0x00FFFFFFu) | alpha << 24, original)) return false;
        }
    }
    return true;
}

// Per alpha: 0 until first used, then the packed integer weights proven
// exact, or WEIGHTS_INEXACT. Each kernel set has its own, proven with its own
// instructions. Races only repeat the proof, which always gives the same.
const u32 WEIGHTS_INEXACT = 1;
u32 proven_weights[256];

// Finds and proves the weights of alpha and keeps the outcome; out of line,
// as it runs once per alpha.
__attribute__((noinline)) u32 prove_weights(u32 alpha)
{
    u32 packed = integer_weights_of(alpha);
    u32 known = packed && weights_are_exact(alpha, packed) ? packed : WEIGHTS_INEXACT;
    __atomic_store_n(&proven_weights[alpha], known, __ATOMIC_RELAXED);
    return known;
}

// The integer weights of alpha (below 256), proven on the first call; 0 when
// the float arithmetic has to be used.
LANES_INLINE u32 exact_integer_weights(u32 alpha)
{
    u32 known = __atomic_load_n(&proven_weights[alpha & 0xFF], __ATOMIC_RELAXED);
    if (known == 0) known = prove_weights(alpha & 0xFF);
    return known == WEIGHTS_INEXACT ? 0 : known;
}

// An alpha of 128 or more is the pixel's top bit.
struct CutOutOp {
    LANES_INLINE Lanes operator()(Lanes s, Lanes d) const { return select_lanes(sign_mask(s), s, d); }
    // Without a branch, which soft edges would mispredict.
    LANES_INLINE u32 pixel(u32 s, u32 d) const
    {
        u32 solid = (u32)((i32)s >> 31);
        return (s & solid) | (d & ~solid);
    }
};

struct FillEmptyOp {
    LANES_INLINE Lanes operator()(Lanes s, Lanes d) const
    {
        return select_lanes(lanes_equal(shift_right<24>(d), splat(0)), s, d);
    }
    LANES_INLINE u32 pixel(u32 s, u32 d) const { return d >> 24 ? d : s; }
};

// The row kernels, for draw_rows and the table.
struct LaneKernels {
    // Copies four registers at a time, all loaded before any is stored: a
    // store followed by a load from an address 4 KiB apart stalls, and picture
    // rows and board rows often are. The last register may overlap the one
    // before, which a copy between different rows allows.
    static void copy(u32 *to, const u32 *from, i32 count)
    {
        if (count < LANES) {
            copy_short(to, from, count);
            return;
        }
        // The first register as it falls; the rest are stored at aligned
        // addresses, so that no store straddles two cache lines.
        store_lanes(to, load_lanes(from));
        i32 i = (i32)(((LANES * 4 - ((uintptr_t)to & (LANES * 4 - 1))) & (LANES * 4 - 1)) / 4);
        if (i == 0) i = LANES;
        for (; i + 4 * LANES <= count; i += 4 * LANES) {
            Lanes a = load_lanes(from + i), b = load_lanes(from + i + LANES);
            Lanes c = load_lanes(from + i + 2 * LANES), d = load_lanes(from + i + 3 * LANES);
            store_lanes(to + i, a);
            store_lanes(to + i + LANES, b);
            store_lanes(to + i + 2 * LANES, c);
            store_lanes(to + i + 3 * LANES, d);
        }
        i32 full = (count - i) / LANES;
        i32 last = count - LANES;
        Lanes a = load_lanes(from + (full > 0 ? i : last));
        Lanes b = load_lanes(from + (full > 1 ? i + LANES : last));
        Lanes c = load_lanes(from + (full > 2 ? i + 2 * LANES : last));
        Lanes tail = load_lanes(from + last);
        if (full > 0) store_lanes(to + i, a);
        if (full > 1) store_lanes(to + i + LANES, b);
        if (full > 2) store_lanes(to + i + 2 * LANES, c);
        store_lanes(to + last, tail);
    }

    static void blend(u32 *to, const u32 *from, i32 count) { for_each_group(to, from, count, BlendOp{}); }

    static void blend_faded(u32 *to, const u32 *from, i32 count, f32 factor)
    {
        blend_faded_rows(to, 0, from, 0, count, 1, uniform_blend(fade_pixel(0xFF000000u, factor) >> 24), factor);
    }

    // The faded blend of opaque runs, set up once per blit: opaque
    // destination pixels take the integer weights where the alpha has them;
    // from the first four groups that are not all opaque on (the whole run
    // when its last group is not), the float arithmetic.
    struct UniformBlend {
        u32 alpha;
        bool weighted;
        MixWeights weights;
    };

    static LANES_INLINE UniformBlend uniform_blend(u32 alpha)
    {
        u32 weights = exact_integer_weights(alpha);
        return {alpha, weights != 0, unpack_weights(weights)};
    }

    static LANES_INLINE void blend_uniform_with(u32 *to, const u32 *from, i32 count, const UniformBlend &uniform)
    {
        i32 done = uniform.weighted ? blend_weighted(to, from, count, uniform.weights) : 0;
        if (done < count) for_each_group(to + done, from + done, count - done, uniform_blend_op(uniform.alpha));
    }

    // Rows through at_once(to, from, rows), which draws them from the first
    // on while it can and returns how many it drew, and each row it stops at
    // through one_row(to, from).
    template <typename AtOnce, typename OneRow>
    static LANES_INLINE void draw_rows_with(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 rows,
                                            const AtOnce &at_once, const OneRow &one_row)
    {
        while (rows > 0) {
            i32 done = at_once(to, from, rows);
            to += (i64)done * to_stride;
            from += (i64)done * from_stride;
            rows -= done;
            if (rows == 0) return;
            one_row(to, from);
            to += to_stride;
            from += from_stride;
            rows--;
        }
    }

    // blend_uniform_with over `rows` rows of count pixels, drawn at once
    // while their destination is opaque.
    static void blend_uniform_rows(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows,
                                   const UniformBlend &uniform)
    {
        const MixOp mix{uniform.weights};
        bool at_once = uniform.weighted && fits_at_once(count);
        draw_rows_with(
            to, to_stride, from, from_stride, rows,
            [&](u32 *row_to, const u32 *row_from, i32 left) {
                return at_once ? mix_rows_at_once(row_to, to_stride, row_from, from_stride, count, left, mix) : 0;
            },
            [&](u32 *row_to, const u32 *row_from) { blend_uniform_with(row_to, row_from, count, uniform); });
    }

    // Groups whose source and destination pixels are all opaque take the
    // integer weights where there are any; groups of transparent source
    // pixels only fill empty destination pixels, as the fade would; the rest
    // take the float blend.
    struct FadedSpanOp {
        FadedBlendOp faded;
        MixWeights weights;
        bool weighted;
        LANES_INLINE Lanes operator()(Lanes s, Lanes d) const
        {
            if (weighted && all_opaque(lanes_and(s, d))) return mix_bytes(s, d, weights);
            if (lane_bits(lanes_equal(shift_right<24>(s), splat(0))) == ALL_LANES) return FillEmptyOp{}(s, d);
            return faded(s, d);
        }
    };

    // The faded blend of rows of any pixels. Rows of a card over the board,
    // opaque under every pixel, are drawn at once, so only the groups at its
    // rounded corners take the float arithmetic; any other row goes group by
    // group through FadedSpanOp.
    static void blend_faded_rows(u32 *to, i32 to_stride, const u32 *from, i32 from_stride, i32 count, i32 rows,
                                 const UniformBlend &uniform, f32 factor)
    {
        FloatLanes factors = splat_float(factor);
        const FadeOverOpaqueOp over_opaque{uniform.weights, factors};
        const FadedSpanOp any{FadedBlendOp{factors}, uniform.weights, uniform.weighted};
        bool at_once = uniform.weighted && fits_at_once(count);
        draw_rows_with(
            to, to_stride, from, from_stride, rows,
            [&](u32 *row_to, const u32 *row_from, i32 left) {
                return at_once ? fade_rows_at_once(row_to, to_stride, row_from, from_stride, count, left, over_opaque)
                               : 0;
            },
            [&](u32 *row_to, const u32 *row_from) { for_each_group(row_to, row_from, count, any); });
    }

    static void blend_uniform(u32 *to, const u32 *from, i32 count, u32 alpha)
    {
        blend_uniform_with(to, from, count, uniform_blend(alpha));
    }

    static bool blends_uniform_in_integers(u32 alpha) { return exact_integer_weights(alpha) != 0; }

    static void cut_out(u32 *to, const u32 *from, i32 count)
    {
        for_each_group_then_pixels(to, from, count, CutOutOp{});
    }

    static void fill_empty(u32 *to, const u32 *from, i32 count)
    {
        for_each_group_then_pixels(to, from, count, FillEmptyOp{});
    }
};

} // namespace
