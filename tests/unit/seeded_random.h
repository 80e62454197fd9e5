// A small seeded random sequence for the long random runs (the soak and the
// monkey), and reading their lengths and seeds from the environment, so that
// a seed printed by a failing run replays it exactly.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <chrono>
#include <random>

struct SeededRandom {
    uint64_t state;
};

// splitmix64: every seed, zero included, gives a full-period sequence.
inline uint64_t random_next(SeededRandom *random) {
    uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A whole number from low to high, both included; low when high < low.
inline int64_t random_between(SeededRandom *random, int64_t low, int64_t high) {
    if (high <= low) return low;
    return low + (int64_t)(random_next(random) % (uint64_t)(high - low + 1));
}

inline bool random_percent(SeededRandom *random, int percent) {
    return random_between(random, 0, 99) < percent;
}

// A seed no earlier run is likely to have had: the system's entropy and the clock.
inline uint64_t random_fresh_seed() {
    std::random_device device;
    uint64_t seed = (uint64_t)device() << 32 ^ device();
    return seed ^ (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
}

// The decimal number in the environment variable, or fallback when it is unset or not a number.
inline uint64_t environment_number(const char *name, uint64_t fallback) {
    const char *text = getenv(name);
    if (!text || !*text) return fallback;
    char *end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    return *end == '\0' ? (uint64_t)value : fallback;
}
