// Four pixels in a 128-bit register: the few operations the shared kernels of
// blit_lanes_kernels.h are written in, for the SSE2 set and, where the file is
// built with SSE4.1, with that set's shuffles, blends and byte multiply-adds.
#pragma once

#include <emmintrin.h>
#ifdef __SSE4_1__
#include <smmintrin.h>
#include <tmmintrin.h>
#endif

#include "base/base_types.h"

namespace {

const i32 LANES = 4;
const int ALL_LANES = 0xF; // lane_bits of a mask true in every lane

typedef __m128i Lanes; // 32-bit integers, one pixel each
typedef __m128 FloatLanes;

inline Lanes load_lanes(const u32 *p) { return _mm_loadu_si128((const __m128i *)p); }
inline void store_lanes(u32 *p, Lanes v) { _mm_storeu_si128((__m128i *)p, v); }
inline Lanes splat(u32 v) { return _mm_set1_epi32((int)v); }
inline FloatLanes splat_float(f32 v) { return _mm_set1_ps(v); }

inline Lanes lanes_and(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
inline Lanes lanes_or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
inline Lanes lanes_and_not(Lanes a, Lanes b) { return _mm_andnot_si128(a, b); } // b without a
template <int bits> Lanes shift_left(Lanes v) { return _mm_slli_epi32(v, bits); }
template <int bits> Lanes shift_right(Lanes v) { return _mm_srli_epi32(v, bits); }
inline Lanes lanes_equal(Lanes a, Lanes b) { return _mm_cmpeq_epi32(a, b); }
// All ones where the lane's top bit is set.
inline Lanes sign_mask(Lanes v) { return _mm_srai_epi32(v, 31); }
// One bit per lane of a mask, lane 0 lowest.
inline int lane_bits(Lanes mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); }

// mask ? a : b, lane by lane, for masks that are all ones or all zeros.
inline Lanes select_lanes(Lanes mask, Lanes a, Lanes b)
{
#ifdef __SSE4_1__
    return _mm_blendv_epi8(b, a, mask);
#else
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
#endif
}

// Byte `channel` (0 to 2) of every pixel, as a number 0 to 255.
template <int channel> Lanes channel_of(Lanes v)
{
#ifdef __SSE4_1__
    const char z = -1;
    return _mm_shuffle_epi8(v, _mm_setr_epi8(channel, z, z, z, 4 + channel, z, z, z, 8 + channel, z, z, z,
                                             12 + channel, z, z, z));
#else
    return _mm_and_si128(_mm_srli_epi32(v, 8 * channel), _mm_set1_epi32(0xFF));
#endif
}

// Whether every pixel's alpha is 255.
inline bool all_opaque(Lanes v)
{
#ifdef __SSE4_1__
    return _mm_testc_si128(v, _mm_set1_epi32((int)0xFF000000u));
#else
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(v, 24), _mm_set1_epi32(255))) == 0xFFFF;
#endif
}

// Integer weights for mix_bytes, in the form each instruction set takes them.
struct MixWeights {
#ifdef __SSE4_1__
    Lanes pairs; // bytes source weight, destination weight, per channel
#else
    Lanes source, destination; // 16 bits per channel
#endif
    Lanes multiplier; // 16-bit
};

// The alpha bytes take ALPHA_WEIGHT of the destination's and none of the
// source's, which the multipliers of mix_bytes turn into 255 (or more, which
// the pack cuts to 255) from an opaque destination.
const u32 ALPHA_WEIGHT = 127;

inline MixWeights mix_weights(u32 source_weight, u32 destination_weight, u32 multiplier)
{
#ifdef __SSE4_1__
    u64 pair = source_weight | destination_weight << 8;
    u64 pixel = pair | pair << 16 | pair << 32 | (u64)(ALPHA_WEIGHT << 8) << 48;
    return {_mm_set1_epi64x((long long)pixel), _mm_set1_epi16((short)multiplier)};
#else
    u64 source = (u64)source_weight * 0x0000000100010001ull;
    u64 destination = (u64)destination_weight * 0x0000000100010001ull | (u64)ALPHA_WEIGHT << 48;
    return {_mm_set1_epi64x((long long)source), _mm_set1_epi64x((long long)destination),
            _mm_set1_epi16((short)multiplier)};
#endif
}

// Every colour byte of s and d mixed as (s * source weight + d * destination
// weight) * multiplier / 65536, truncated, for weights that sum to less than
// 128, so that the sums fit 15 bits, and multipliers of 517 or more. The
// alpha bytes come out 255 where the destination's are.
inline Lanes mix_bytes(Lanes s, Lanes d, const MixWeights &weights)
{
#ifdef __SSE4_1__
    Lanes low = _mm_maddubs_epi16(_mm_unpacklo_epi8(s, d), weights.pairs);
    Lanes high = _mm_maddubs_epi16(_mm_unpackhi_epi8(s, d), weights.pairs);
#else
    const Lanes zero = _mm_setzero_si128();
    Lanes low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), weights.source),
                              _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), weights.destination));
    Lanes high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), weights.source),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), weights.destination));
#endif
    return _mm_packus_epi16(_mm_mulhi_epu16(low, weights.multiplier), _mm_mulhi_epu16(high, weights.multiplier));
}

// The first count pixels at p (0 < count < LANES), the other lanes from pad;
// nothing past them is read.
inline Lanes load_partial(const u32 *p, i32 count, Lanes pad)
{
    Lanes v;
    if (count == 1) v = _mm_cvtsi32_si128((int)p[0]);
    else if (count == 2) v = _mm_loadl_epi64((const __m128i *)p);
    else v = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i *)p), _mm_cvtsi32_si128((int)p[2]));
    Lanes inside = _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(count));
    return select_lanes(inside, v, pad);
}

// Stores the first count lanes (0 < count < LANES) and nothing past them.
inline void store_partial(u32 *p, Lanes v, i32 count)
{
    if (count == 1) {
        p[0] = (u32)_mm_cvtsi128_si32(v);
        return;
    }
    _mm_storel_epi64((__m128i *)p, v);
    if (count == 3) p[2] = (u32)_mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v));
}

// Copies count pixels (0 <= count < LANES) without touching any other.
inline void copy_short(u32 *to, const u32 *from, i32 count)
{
    if (count & 2) _mm_storel_epi64((__m128i *)to, _mm_loadl_epi64((const __m128i *)from));
    if (count & 1) to[count - 1] = from[count - 1];
}

inline FloatLanes to_float(Lanes v) { return _mm_cvtepi32_ps(v); }
inline Lanes truncate(FloatLanes v) { return _mm_cvttps_epi32(v); }
inline FloatLanes add(FloatLanes a, FloatLanes b) { return _mm_add_ps(a, b); }
inline FloatLanes subtract(FloatLanes a, FloatLanes b) { return _mm_sub_ps(a, b); }
inline FloatLanes multiply(FloatLanes a, FloatLanes b) { return _mm_mul_ps(a, b); }
inline FloatLanes divide(FloatLanes a, FloatLanes b) { return _mm_div_ps(a, b); }

// The blend's result alpha da * (1 - sa) + sa, taken in double precision from
// the single-precision lanes and narrowed back.
inline FloatLanes result_alpha(FloatLanes da, FloatLanes sa)
{
    const __m128d one = _mm_set1_pd(1.0);
    __m128d sa_low = _mm_cvtps_pd(sa), sa_high = _mm_cvtps_pd(_mm_movehl_ps(sa, sa));
    __m128d da_low = _mm_cvtps_pd(da), da_high = _mm_cvtps_pd(_mm_movehl_ps(da, da));
    __m128d low = _mm_add_pd(_mm_mul_pd(da_low, _mm_sub_pd(one, sa_low)), sa_low);
    __m128d high = _mm_add_pd(_mm_mul_pd(da_high, _mm_sub_pd(one, sa_high)), sa_high);
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

} // namespace
