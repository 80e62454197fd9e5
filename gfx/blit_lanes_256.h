// Eight pixels in a 256-bit AVX2 register: the operations the shared kernels
// of blit_lanes_kernels.h are written in.
#pragma once

#include <immintrin.h>

#include "base/base_types.h"

namespace {

const i32 LANES = 8;
const int ALL_LANES = 0xFF; // lane_bits of a mask true in every lane

typedef __m256i Lanes; // 32-bit integers, one pixel each
typedef __m256 FloatLanes;

inline Lanes load_lanes(const u32 *p) { return _mm256_loadu_si256((const __m256i *)p); }
inline void store_lanes(u32 *p, Lanes v) { _mm256_storeu_si256((__m256i *)p, v); }
inline Lanes splat(u32 v) { return _mm256_set1_epi32((int)v); }
inline FloatLanes splat_float(f32 v) { return _mm256_set1_ps(v); }

inline Lanes lanes_and(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
inline Lanes lanes_or(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
inline Lanes lanes_and_not(Lanes a, Lanes b) { return _mm256_andnot_si256(a, b); } // b without a
template <int bits> Lanes shift_left(Lanes v) { return _mm256_slli_epi32(v, bits); }
template <int bits> Lanes shift_right(Lanes v) { return _mm256_srli_epi32(v, bits); }
inline Lanes lanes_equal(Lanes a, Lanes b) { return _mm256_cmpeq_epi32(a, b); }
// All ones where the lane's top bit is set.
inline Lanes sign_mask(Lanes v) { return _mm256_srai_epi32(v, 31); }
// One bit per lane of a mask, lane 0 lowest.
inline int lane_bits(Lanes mask) { return _mm256_movemask_ps(_mm256_castsi256_ps(mask)); }

// mask ? a : b, lane by lane, for masks that are all ones or all zeros.
inline Lanes select_lanes(Lanes mask, Lanes a, Lanes b) { return _mm256_blendv_epi8(b, a, mask); }

// Byte `channel` (0 to 2) of every pixel, as a number 0 to 255.
template <int channel> Lanes channel_of(Lanes v)
{
    const char z = -1;
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(channel, z, z, z, 4 + channel, z, z, z, 8 + channel, z, z, z,
                                                   12 + channel, z, z, z, channel, z, z, z, 4 + channel, z, z, z,
                                                   8 + channel, z, z, z, 12 + channel, z, z, z));
}

// Whether every pixel's alpha is 255.
inline bool all_opaque(Lanes v)
{
    return _mm256_testc_si256(v, _mm256_set1_epi32((int)0xFF000000u));
}

// Integer weights for mix_bytes.
struct MixWeights {
    Lanes pairs;      // bytes destination weight, source weight, per channel
    Lanes multiplier; // 16-bit
};

// The alpha bytes take ALPHA_WEIGHT of the destination's and none of the
// source's, which the multipliers of mix_bytes turn into 255 (or more, which
// the pack cuts to 255) from an opaque destination.
const u32 ALPHA_WEIGHT = 127;

inline MixWeights mix_weights(u32 source_weight, u32 destination_weight, u32 multiplier)
{
    u64 pair = destination_weight | source_weight << 8;
    u64 pixel = pair | pair << 16 | pair << 32 | (u64)ALPHA_WEIGHT << 48;
    return {_mm256_set1_epi64x((long long)pixel), _mm256_set1_epi16((short)multiplier)};
}

// Every colour byte of s and d mixed as (s * source weight + d * destination
// weight) * multiplier / 65536, truncated, for weights that sum to less than
// 128, so that the sums fit 15 bits, and multipliers of 517 or more. The
// alpha bytes come out 255 where the destination's are. The unpacks and the
// pack work within each half of the register, so the bytes come back in place.
inline Lanes mix_bytes(Lanes s, Lanes d, const MixWeights &weights)
{
    Lanes low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(d, s), weights.pairs);
    Lanes high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(d, s), weights.pairs);
    return _mm256_packus_epi16(_mm256_mulhi_epu16(low, weights.multiplier),
                               _mm256_mulhi_epu16(high, weights.multiplier));
}

// Lanes below count, as a mask.
inline Lanes first_lanes(i32 count)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The first count pixels at p (0 < count < LANES), the other lanes from pad;
// nothing past them is read.
inline Lanes load_partial(const u32 *p, i32 count, Lanes pad)
{
    Lanes inside = first_lanes(count);
    return select_lanes(inside, _mm256_maskload_epi32((const int *)p, inside), pad);
}

// Stores the first count lanes (0 < count < LANES) and nothing past them.
inline void store_partial(u32 *p, Lanes v, i32 count)
{
    _mm256_maskstore_epi32((int *)p, first_lanes(count), v);
}

// Copies count pixels (0 <= count < LANES) without touching any other: four
// to seven as two overlapping quarters of a register.
inline void copy_short(u32 *to, const u32 *from, i32 count)
{
    if (count >= 4) {
        __m128i first = _mm_loadu_si128((const __m128i *)from);
        __m128i last = _mm_loadu_si128((const __m128i *)(from + count - 4));
        _mm_storeu_si128((__m128i *)to, first);
        _mm_storeu_si128((__m128i *)(to + count - 4), last);
        return;
    }
    if (count & 2) _mm_storel_epi64((__m128i *)to, _mm_loadl_epi64((const __m128i *)from));
    if (count & 1) to[count - 1] = from[count - 1];
}

inline FloatLanes to_float(Lanes v) { return _mm256_cvtepi32_ps(v); }
inline Lanes truncate(FloatLanes v) { return _mm256_cvttps_epi32(v); }
inline FloatLanes add(FloatLanes a, FloatLanes b) { return _mm256_add_ps(a, b); }
inline FloatLanes subtract(FloatLanes a, FloatLanes b) { return _mm256_sub_ps(a, b); }
inline FloatLanes multiply(FloatLanes a, FloatLanes b) { return _mm256_mul_ps(a, b); }
inline FloatLanes divide(FloatLanes a, FloatLanes b) { return _mm256_div_ps(a, b); }

// The blend's result alpha da * (1 - sa) + sa, taken in double precision from
// the single-precision lanes and narrowed back.
inline FloatLanes result_alpha(FloatLanes da, FloatLanes sa)
{
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d sa_low = _mm256_cvtps_pd(_mm256_castps256_ps128(sa));
    __m256d sa_high = _mm256_cvtps_pd(_mm256_extractf128_ps(sa, 1));
    __m256d da_low = _mm256_cvtps_pd(_mm256_castps256_ps128(da));
    __m256d da_high = _mm256_cvtps_pd(_mm256_extractf128_ps(da, 1));
    __m256d low = _mm256_add_pd(_mm256_mul_pd(da_low, _mm256_sub_pd(one, sa_low)), sa_low);
    __m256d high = _mm256_add_pd(_mm256_mul_pd(da_high, _mm256_sub_pd(one, sa_high)), sa_high);
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
}

} // namespace
