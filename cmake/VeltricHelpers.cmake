# Shared build helpers. Each library lists its sources by name in its own folder.

include(${CMAKE_CURRENT_LIST_DIR}/VeltricBuildSpeed.cmake)

# veltric_add_test(name SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENV k=v ...]
#                  [SOUND [PIPEWIRE [PIPEWIRE_SKIP pattern]]] [TIMING] [OWN_PID_NAMESPACE]
#                  [OWN_MOUNT_NAMESPACE] [NO_GTEST_MAIN] [TIMEOUT s])
# Registers one GoogleTest executable with ctest; VELTRIC_BUILD_ROOT and VELTRIC_SOURCE_DIR
# tell the test where the build tree (the resource root) and the sources are,
# VELTRIC_TARGET_PLATFORM which platform's files the build chose ("linux" or "windows").
# PIPEWIRE runs the same executable a second time, as name_pipewire, against the PipeWire
# sound server, leaving out the GoogleTest names matching PIPEWIRE_SKIP (cases that do not
# depend on the server, run once per machine). TIMING marks a test whose assertions depend
# on timing (see veltric_hold_quiet). OWN_PID_NAMESPACE runs it as the first process of a
# PID namespace of its own (tests/support/in-own-pid-namespace), for a test that reads every
# process and must see only its own children, whatever else runs on the machine.
# OWN_MOUNT_NAMESPACE runs it in a mount namespace of its own
# (tests/support/in-own-mount-namespace), where it may mount small disks of its own
# (tests/support/small_disk.h).
function(veltric_add_test name)
    cmake_parse_arguments(T "NO_GTEST_MAIN;SOUND;PIPEWIRE;TIMING;OWN_PID_NAMESPACE;OWN_MOUNT_NAMESPACE"
                          "TIMEOUT;PIPEWIRE_SKIP"
                          "SOURCES;LIBS;LABELS;ENV" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest)
    # Shared test helpers are included as "tests/support/...".
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    if(NOT T_NO_GTEST_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_compile_definitions(${name} PRIVATE
        VELTRIC_BUILD_ROOT="${CMAKE_BINARY_DIR}"
        VELTRIC_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VELTRIC_TEST_SOUNDFONT="${CMAKE_BINARY_DIR}/test-data/small.sf2"
        VELTRIC_TARGET_PLATFORM="${VELTRIC_PLATFORM_DIR}")
    veltric_reuse_test_headers(${name} ${T_LIBS} GTest::gtest)
    set(command ${name})
    if(T_OWN_PID_NAMESPACE AND NOT WIN32)
        set(command ${CMAKE_SOURCE_DIR}/tests/support/in-own-pid-namespace
                    $<TARGET_FILE:${name}>)
    elseif(T_OWN_MOUNT_NAMESPACE AND NOT WIN32)
        set(command ${CMAKE_SOURCE_DIR}/tests/support/in-own-mount-namespace
                    $<TARGET_FILE:${name}>)
    endif()
    add_test(NAME ${name} COMMAND ${command})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(T_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
    # Checks that a test finishes (the window keeps each in the history) land in the build
    # tree, never in the user's own state folder; a test that needs another sets its own.
    list(PREPEND T_ENV "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state")
    set(plain_env ${T_ENV})
    if(T_SOUND)
        # Needs the private null-sink sound server started by the sound_server fixture.
        list(APPEND T_ENV ${VELTRIC_SOUND_ENV})
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED sound_server)
    endif()
    if(T_ENV)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
    endif()
    if(T_TIMING)
        veltric_hold_quiet(${name} TIMING)
    endif()
    if(T_SOUND AND T_PIPEWIRE AND VELTRIC_PIPEWIRE_ENV)
        set(skip)
        if(T_PIPEWIRE_SKIP)
            set(skip --gtest_filter=-${T_PIPEWIRE_SKIP})
        endif()
        add_test(NAME ${name}_pipewire COMMAND ${command} ${skip})
        set_tests_properties(${name}_pipewire PROPERTIES TIMEOUT ${T_TIMEOUT}
            FIXTURES_REQUIRED sound_server_pipewire
            ENVIRONMENT "${plain_env};${VELTRIC_PIPEWIRE_ENV}")
        if(T_LABELS)
            set_tests_properties(${name}_pipewire PROPERTIES LABELS "${T_LABELS}")
        endif()
        if(T_TIMING)
            veltric_hold_quiet(${name}_pipewire TIMING)
        endif()
    endif()
    if(TARGET test_soundfont)
        add_dependencies(${name} test_soundfont)
    endif()
endfunction()

# veltric_hold_quiet(test BUILD|TIMING [COST c])
# Keeps the tests whose assertions depend on timing away from the machine's heavy jobs when
# ctest runs in parallel with tests/ctest-resources.json (as ./test does): the "quiet"
# resource has three slots, a heavy job (an extra build, a fuzzer, the package) holds one and
# a timing test all three, so timing tests run neither beside a heavy job nor beside each
# other, while the three extra builds start together and overlap everything else. A heavy
# job's COST makes ctest start it early. Without a resource file ctest ignores the groups.
function(veltric_hold_quiet test kind)
    cmake_parse_arguments(Q "" "COST" "" ${ARGN})
    if(kind STREQUAL "TIMING")
        set_property(TEST ${test} APPEND PROPERTY LABELS timing)
        set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "quiet:3")
    elseif(kind STREQUAL "BUILD")
        set_property(TEST ${test} APPEND PROPERTY LABELS heavy)
        set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "quiet:1")
    else()
        message(FATAL_ERROR "veltric_hold_quiet: BUILD or TIMING, not ${kind}")
    endif()
    if(Q_COST)
        set_tests_properties(${test} PROPERTIES COST ${Q_COST})
    endif()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt.
function(veltric_add_subfolders)
    file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
    list(SORT children)
    foreach(child ${children})
        get_filename_component(dir "${child}" DIRECTORY)
        add_subdirectory("${dir}")
    endforeach()
endfunction()
