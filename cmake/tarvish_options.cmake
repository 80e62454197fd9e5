# Compiler settings every target of ours shares: the game's build and the
# picture tool's own project (which a cross build makes for the build machine).

# Exact float bytes in the blend need fused multiply-adds off on every compiler.
function(tarvish_compile_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -ffp-contract=off)
    if(WIN32)
        # Unicode Win32 names by default; the program runs without the compiler's DLLs.
        target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

# stb is headers only and the same for every target, so a cross build takes
# the build machine's copy.
find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED NO_CMAKE_FIND_ROOT_PATH)
