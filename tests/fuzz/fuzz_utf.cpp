// UTF-8 <-> UTF-16 conversion on any bytes: the measured length is what is
// written, a short buffer gets exactly the first units and nothing past it,
// well-formed text makes the round trip unchanged, and ill-formed text
// changes only into replacement characters.
#include "fuzz_glue.h"

#include <string.h>

#include <algorithm>

#include "base/base_memory.h"

static const u16 REPLACEMENT = 0xFFFD;

static bool is_surrogate(u16 unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Converts into a block of exactly `capacity` units (none for 0), so that a
// write past it is caught; checks the count against the measured one.
static std::vector<u16> to_utf16(const char *utf8, i32 capacity, i32 measured) {
    std::vector<u16> out((size_t)capacity);
    i32 count = utf8_to_utf16(utf8, capacity ? out.data() : nullptr, capacity);
    FUZZ_CHECK(count == measured, "measured %d units, converting gave %d", measured, count);
    return out;
}

static std::vector<char> to_utf8(const u16 *utf16, i32 capacity, i32 measured) {
    std::vector<char> out((size_t)capacity);
    i32 count = utf16_to_utf8(utf16, capacity ? out.data() : nullptr, capacity);
    FUZZ_CHECK(count == measured, "measured %d bytes, converting gave %d", measured, count);
    return out;
}

// The whole UTF-16 form of NUL-terminated UTF-8, with a short conversion
// (capacity from the input) checked against its first units.
static std::vector<u16> utf16_of(const char *utf8, i32 short_capacity) {
    i32 units = utf8_to_utf16(utf8, nullptr, 0);
    std::vector<u16> whole = to_utf16(utf8, units, units);
    for (u16 unit : whole) FUZZ_CHECK(unit != 0, "a zero unit inside the text");
    if (units > 0) {
        i32 capacity = short_capacity % units;
        std::vector<u16> part = to_utf16(utf8, capacity, units);
        FUZZ_CHECK(!capacity || memcmp(part.data(), whole.data(), (size_t)capacity * 2) == 0,
                   "a short buffer got other units");
    }
    whole.push_back(0);
    return whole;
}

static std::vector<char> utf8_of(const u16 *utf16, i32 short_capacity) {
    i32 bytes = utf16_to_utf8(utf16, nullptr, 0);
    std::vector<char> whole = to_utf8(utf16, bytes, bytes);
    FUZZ_CHECK(whole.empty() || memchr(whole.data(), 0, whole.size()) == nullptr, "a zero byte inside the text");
    if (bytes > 0) {
        i32 capacity = short_capacity % bytes;
        std::vector<char> part = to_utf8(utf16, capacity, bytes);
        FUZZ_CHECK(!capacity || memcmp(part.data(), whole.data(), (size_t)capacity) == 0,
                   "a short buffer got other bytes");
    }
    whole.push_back(0);
    return whole;
}

// The input read as UTF-8: back from UTF-16 it is the same text unless the
// UTF-16 holds a replacement, and what comes back converts unchanged ever after.
static void check_utf8_input(const uint8_t *data, size_t size) {
    std::vector<char> text = fuzz_text(data, size);
    i32 short_capacity = size ? data[0] : 0;
    std::vector<u16> utf16 = utf16_of(text.data(), short_capacity);
    std::vector<char> back = utf8_of(utf16.data(), short_capacity);
    bool replaced = std::find(utf16.begin(), utf16.end(), REPLACEMENT) != utf16.end();
    FUZZ_CHECK(replaced || strcmp(back.data(), text.data()) == 0, "text without a replacement changed");
    std::vector<u16> again = utf16_of(back.data(), short_capacity);
    FUZZ_CHECK(again == utf16, "converted text did not make the round trip");

    // The heap forms: their counts and terminators.
    i32 units = -1;
    u16 *heap16 = os_utf8_to_utf16(text.data(), &units);
    FUZZ_CHECK(heap16 && units == (i32)utf16.size() - 1, "the heap copy holds %d units, not %zu", units,
               utf16.size() - 1);
    FUZZ_CHECK(memcmp(heap16, utf16.data(), (size_t)units * 2) == 0 && heap16[units] == 0 && heap16[units + 1] == 0,
               "the heap copy differs or lacks its two zero units");
    os_free(heap16);
}

// The input read as UTF-16 units: back from UTF-8 every unit is the same,
// save unpaired surrogates, which become one replacement each.
static void check_utf16_input(const uint8_t *data, size_t size) {
    std::vector<u16> units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        u16 unit = (u16)(data[i] | data[i + 1] << 8);
        if (unit == 0) break;
        units.push_back(unit);
    }
    units.push_back(0);
    i32 short_capacity = size ? data[size - 1] : 0;
    std::vector<char> utf8 = utf8_of(units.data(), short_capacity);
    std::vector<u16> back = utf16_of(utf8.data(), short_capacity);
    FUZZ_CHECK(back.size() == units.size(), "%zu units came back as %zu", units.size() - 1, back.size() - 1);
    for (size_t i = 0; i + 1 < units.size(); i++) {
        bool pair = units[i] >= 0xD800 && units[i] <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        u16 expected = is_surrogate(units[i]) && !pair ? REPLACEMENT : units[i];
        FUZZ_CHECK(back[i] == expected, "unit %zu: 0x%04X came back as 0x%04X", i, units[i], back[i]);
        if (pair) {
            FUZZ_CHECK(back[i + 1] == units[i + 1], "the pair at %zu lost its second unit", i);
            i++;
        }
    }

    Str heap8 = os_utf16_to_utf8(units.data());
    FUZZ_CHECK(heap8.data && heap8.len == (i64)utf8.size() - 1 && heap8.data[heap8.len] == 0 &&
                   memcmp(heap8.data, utf8.data(), (size_t)heap8.len) == 0,
               "the heap copy differs from the conversion");
    os_free_str(&heap8);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check_utf8_input(data, size);
    check_utf16_input(data, size);
    return 0;
}
