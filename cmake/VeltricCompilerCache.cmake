# Every build of the project (the program's, the sanitizer suite's, the Windows cross-build's
# and the fuzz targets') compiles through Debian's ccache when it is installed, so that a
# second ./test, or a fresh clone on the same machine, recompiles only what changed.
#
# base_dir makes the source tree's absolute paths relative before hashing, and hash_dir=false
# leaves the working folder out, so clones in other folders share one cache. A precompiled
# header is a binary of its own build folder, which no other clone's compile can match: with
# the cache the headers are not precompiled (a cold build takes a little longer, every later
# one far less). bench/build_time measures without the cache, headers precompiled.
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
    CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
    ${VELTRIC_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
