# Every build of the project (the program's, the sanitizer suite's, the Windows cross-build's
# and the fuzz targets') compiles through Debian's ccache when it is installed, so that a
# second ./test, or a fresh clone on the same machine, recompiles only what changed.
#
# base_dir makes the source tree's absolute paths relative before hashing, and hash_dir=false
# leaves the working folder out, so clones in other folders share one cache. The sloppiness
# lets ccache reuse objects compiled with the precompiled headers: CMake passes them with
# -include, which ccache can follow, and their .gch files are rebuilt from the same headers.
option(VELTRIC_CCACHE "Compile through ccache when it is installed" ON)
if(NOT VELTRIC_CCACHE OR CMAKE_CXX_COMPILER_LAUNCHER)
    return()
endif()
find_program(VELTRIC_CCACHE_PROGRAM ccache)
if(NOT VELTRIC_CCACHE_PROGRAM)
    return()
endif()
set(launcher
    ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${VELTRIC_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
