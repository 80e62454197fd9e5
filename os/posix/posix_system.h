// Pieces of the POSIX system facts that are worked out from files, named here
// so that tests can hand them folders of their own.
#pragma once

#include "base/base_types.h"

// Installed memory as the kernel's memory blocks tell it: the number of
// "memoryN" entries in `folder` times the block size in its block_size_bytes
// (hexadecimal); 0 when the folder does not tell.
u64 posix_memory_from_blocks(const char *folder);
