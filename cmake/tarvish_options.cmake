# Compiler settings every target of ours shares: the game's build and the
# picture tool's own project (which a cross build makes for the build machine).

# The sanitizer build: every target, GoogleTest and the picture tool included,
# with AddressSanitizer (and its leak checker) and UndefinedBehaviorSanitizer,
# stopping at the first fault. Made with clang; MinGW-w64 has neither.
option(TARVISH_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TARVISH_SANITIZE)
    if(WIN32)
        message(FATAL_ERROR "TARVISH_SANITIZE needs a Linux build")
    endif()
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Exact float bytes in the blend need fused multiply-adds off on every compiler.
function(tarvish_compile_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off)
    if(WIN32)
        # Unicode Win32 names by default; the program runs without the compiler's DLLs.
        target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
endfunction()

# stb is headers only and the same for every target, so a cross build takes
# the build machine's copy.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED NO_CMAKE_FIND_ROOT_PATH)
