# ThreadSanitizer build: every executable gets tests/sanitizers/tsan_vfork_as_fork.cpp, which
# makes Qt's vfork-style process starts plain forks (the file says why). It must sit in the
# executable itself, ahead of the sanitizer's runtime, which defines clone() as well; the
# linker exports it because Qt, a library on the link line, calls clone().
add_library(veltric_tsan_vfork_as_fork OBJECT tests/sanitizers/tsan_vfork_as_fork.cpp)

function(veltric_tsan_vfork_as_fork_in dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE $<TARGET_OBJECTS:veltric_tsan_vfork_as_fork>)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        veltric_tsan_vfork_as_fork_in(${subdir})
    endforeach()
endfunction()

veltric_tsan_vfork_as_fork_in(${CMAKE_SOURCE_DIR})
