// Replays a fuzz target's kept corpus (every input that ever found a fault,
// and the seeds) through the target, so that a fault once found stays found.
// TARVISH_FUZZ_CORPUS names the target's corpus folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_glue.h"

TEST(FuzzReplay, EveryCorpusInputKeepsTheTargetsPromises) {
    std::vector<std::filesystem::path> inputs;
    for (const auto &entry : std::filesystem::directory_iterator(TARVISH_FUZZ_CORPUS)) {
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << "no corpus in " << TARVISH_FUZZ_CORPUS;
    for (const std::filesystem::path &input : inputs) {
        std::ifstream file(input, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(file.good() || file.eof()) << "cannot read " << input;
        fuzz_input_name() = input.generic_string();
        // Like libFuzzer, an input of its own block, so a read past it is caught.
        uint8_t *copy = new uint8_t[std::max<size_t>(bytes.size(), 1)];
        std::copy(bytes.begin(), bytes.end(), copy);
        LLVMFuzzerTestOneInput(copy, bytes.size());
        delete[] copy;
    }
    printf("%zu inputs replayed from %s\n", inputs.size(), TARVISH_FUZZ_CORPUS);
}
