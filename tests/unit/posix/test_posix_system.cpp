// System facts and the fatal error of the POSIX backend.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "os/os.h"
#include "os/posix/posix_system.h"
#include "tests/unit/scratch_folder.h"

namespace {

const char *const MEMORY_FOLDER = "/sys/devices/system/memory";

TEST(System, FactsComeFromTheMachine) {
    EXPECT_EQ(os_get_cpu_core_count(), (i32)sysconf(_SC_NPROCESSORS_ONLN));
    u64 pages = (u64)sysconf(_SC_PHYS_PAGES) * (u64)sysconf(_SC_PAGE_SIZE);
    u64 installed = os_get_installed_memory();
    // What the kernel manages leaves out what firmware and the kernel keep.
    EXPECT_GE(installed, pages);
    u64 blocks = posix_memory_from_blocks(MEMORY_FOLDER);
    EXPECT_EQ(installed, blocks ? blocks : pages);
}

// A folder laid out like the kernel's list of memory blocks.
struct MemoryBlocksCase {
    const char *name;
    const char *block_size; // contents of block_size_bytes; null for no such file
    int blocks;
    u64 expected;
};

TEST(System, InstalledMemoryIsTheBlockCountTimesTheBlockSize) {
    const MemoryBlocksCase cases[] = {
        {"24 GiB in 128 MiB blocks", "8000000\n", 192, 24ull << 30},
        {"one 2 GiB block, no newline", "80000000", 1, 2ull << 30},
        {"no blocks", "8000000\n", 0, 0},
        {"no block size", nullptr, 4, 0},
        {"an empty block size", "", 4, 0},
        {"a block size that is not a number", "lots\n", 4, 0},
    };
    for (const MemoryBlocksCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = make_scratch_folder("tarvish_memory");
        ASSERT_FALSE(folder.empty());
        if (c.block_size) std::ofstream(folder + "/block_size_bytes") << c.block_size;
        for (int i = 0; i < c.blocks; i++) mkdir((folder + "/memory" + std::to_string(i)).c_str(), 0755);
        // Entries beside the blocks that are not blocks.
        for (const char *other : {"memory", "memoryX1", "power", "auto_online_blocks"}) {
            mkdir((folder + "/" + other).c_str(), 0755);
        }
        EXPECT_EQ(posix_memory_from_blocks(folder.c_str()), c.expected);
        remove_scratch_folder(folder);
    }
    EXPECT_EQ(posix_memory_from_blocks("/nonexistent/tarvish"), 0u);
}

TEST(SystemDeathTest, FatalErrorTellsAndAborts) {
    EXPECT_DEATH(os_fatal_error("the disk caught fire"), "the disk caught fire");
}

} // namespace
