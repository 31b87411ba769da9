# Shared build helpers. Each library lists its sources by name in its own folder.

include(${CMAKE_CURRENT_LIST_DIR}/VeltricBuildSpeed.cmake)

# veltric_add_test(name SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [ENV k=v ...]
#                  [SOUND [PIPEWIRE [PIPEWIRE_SKIP pattern]]] [TIMING] [OWN_PID_NAMESPACE]
#                  [OWN_MOUNT_NAMESPACE] [APART suffix pattern [APART_UNTIMED]] [NO_GTEST_MAIN]
#                  [TIMEOUT s])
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
# (tests/support/small_disk.h). APART runs
# the GoogleTest names matching PATTERN as a test of their own, name_suffix, beside the rest:
# long cases that would otherwise run one after the other; with APART_UNTIMED those cases do not
# hold the machine though the rest is TIMING (a timing test's cases whose assertions do not
# depend on timing, which need not wait for a quiet machine). In a plain native build each test
# also gets its sanitized twin (veltric_add_sanitized_twin).
function(veltric_add_test name)
    cmake_parse_arguments(T "NO_GTEST_MAIN;SOUND;PIPEWIRE;TIMING;OWN_PID_NAMESPACE;OWN_MOUNT_NAMESPACE;APART_UNTIMED"
                          "TIMEOUT;PIPEWIRE_SKIP"
                          "SOURCES;LIBS;LABELS;ENV;APART" ${ARGN})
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
    # The same executable of the sanitizer build, found where this build keeps this one.
    set(twin_command ${VELTRIC_ASAN_DIR}/$<PATH:RELATIVE_PATH,$<TARGET_FILE:${name}>,${CMAKE_BINARY_DIR}>)
    if(T_OWN_PID_NAMESPACE AND NOT WIN32)
        set(command ${CMAKE_SOURCE_DIR}/tests/support/in-own-pid-namespace
                    $<TARGET_FILE:${name}>)
        list(PREPEND twin_command ${CMAKE_SOURCE_DIR}/tests/support/in-own-pid-namespace)
    elseif(T_OWN_MOUNT_NAMESPACE AND NOT WIN32)
        set(command ${CMAKE_SOURCE_DIR}/tests/support/in-own-mount-namespace
                    $<TARGET_FILE:${name}>)
        list(PREPEND twin_command ${CMAKE_SOURCE_DIR}/tests/support/in-own-mount-namespace)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    # Checks that a test finishes (the window keeps each in the history) land in the build
    # tree, never in the user's own state folder; a test that needs another sets its own.
    list(PREPEND T_ENV "XDG_STATE_HOME=${CMAKE_BINARY_DIR}/test-state")
    set(env ${T_ENV})
    set(fixture "")
    if(T_SOUND)
        # Needs the private null-sink sound server started by the sound_server fixture.
        list(APPEND env ${VELTRIC_SOUND_ENV})
        set(fixture sound_server)
    endif()
    set(rest)
    if(T_APART)
        list(GET T_APART 0 suffix)
        list(GET T_APART 1 pattern)
        set(timing ${T_TIMING})
        if(T_APART_UNTIMED)
            set(T_TIMING FALSE)
        endif()
        veltric_add_test_run(${name}_${suffix} "${fixture}" "${env}" --gtest_filter=${pattern})
        set(T_TIMING ${timing})
        set(rest --gtest_filter=-${pattern})
    endif()
    veltric_add_test_run(${name} "${fixture}" "${env}" ${rest})
    if(T_SOUND AND T_PIPEWIRE AND VELTRIC_PIPEWIRE_ENV)
        set(skip)
        if(T_PIPEWIRE_SKIP)
            set(skip --gtest_filter=-${T_PIPEWIRE_SKIP})
        endif()
        veltric_add_test_run(${name}_pipewire sound_server_pipewire
                             "${T_ENV};${VELTRIC_PIPEWIRE_ENV}" ${skip})
    endif()
    if(TARGET test_soundfont)
        add_dependencies(${name} test_soundfont)
    endif()
endfunction()

# veltric_add_test_run(test fixture environment [arg...]): one ctest run of veltric_add_test's
# executable with ARGs, and its sanitized twin; the rest (command, twin_command and the T_
# options) comes from veltric_add_test.
function(veltric_add_test_run test fixture environment)
    add_test(NAME ${test} COMMAND ${command} ${ARGN})
    set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
    if(fixture)
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${fixture})
    endif()
    if(T_LABELS)
        set_tests_properties(${test} PROPERTIES LABELS "${T_LABELS}")
    endif()
    # A whole calibration takes minutes of its own: started first, together, with the builds.
    if("calibration" IN_LIST T_LABELS)
        set_tests_properties(${test} PROPERTIES COST ${VELTRIC_CALIBRATION_COST})
    endif()
    if(T_TIMING)
        veltric_hold_quiet(${test} TIMING)
    endif()
    veltric_add_sanitized_twin(${test} COMMAND ${twin_command} ${ARGN})
endfunction()

# The AddressSanitizer and UndefinedBehaviorSanitizer build of the same sources
# (scripts/sanitizer-suite --build-only, run by the test sanitizer_build): a plain native
# build runs its tests as tests of its own, beside everything else.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND NOT VELTRIC_ASAN AND NOT VELTRIC_TSAN)
    set(VELTRIC_ASAN_DIR ${CMAKE_BINARY_DIR}/asan-suite)
endif()

# veltric_add_sanitized_twin(test COMMAND command [arg...])
# Registers test_asan: COMMAND, the same test in the sanitizer build, run by
# tests/sanitizers/run-sanitized after the fixture sanitizer_build has built that tree. It has
# the test's labels plus "sanitize", resource groups (a timing twin holds the machine as the
# test does), fixtures, timeout, skip status and environment, with this tree's paths in
# COMMAND and the environment turned into that tree's; the sound servers stay this tree's and
# serve both. A test labelled calibration, cross, fuzz, package or sanitize has no twin: each
# has a build of its own, or is too long to run twice. Without VELTRIC_ASAN_DIR (a sanitizer,
# cross or Windows build), nothing.
function(veltric_add_sanitized_twin test)
    if(NOT VELTRIC_ASAN_DIR)
        return()
    endif()
    cmake_parse_arguments(S "" "" "COMMAND" ${ARGN})
    get_test_property(${test} LABELS labels)
    if(NOT labels)
        set(labels)
    endif()
    foreach(own calibration cross fuzz package sanitize)
        if(own IN_LIST labels)
            return()
        endif()
    endforeach()
    set(twin ${test}_asan)
    set(command)
    foreach(arg ${S_COMMAND})
        veltric_in_asan_tree(arg "${arg}")
        list(APPEND command "${arg}")
    endforeach()
    add_test(NAME ${twin}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/sanitizers/run-sanitized
                     ${VELTRIC_ASAN_DIR}/sanitizer-reports/${twin} ${command})
    veltric_in_asan_tree(workdir "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND labels sanitize)
    set_tests_properties(${twin} PROPERTIES LABELS "${labels}" WORKING_DIRECTORY ${workdir})
    get_test_property(${test} FIXTURES_REQUIRED fixtures)
    if(NOT fixtures)
        set(fixtures)
    endif()
    list(APPEND fixtures sanitizer_build)
    set_tests_properties(${twin} PROPERTIES FIXTURES_REQUIRED "${fixtures}")
    foreach(property TIMEOUT RESOURCE_GROUPS SKIP_RETURN_CODE)
        get_test_property(${test} ${property} value)
        if(value)
            set_tests_properties(${twin} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
    get_test_property(${test} ENVIRONMENT environment)
    if(environment)
        set(twin_environment)
        foreach(entry ${environment})
            if(NOT entry IN_LIST VELTRIC_SOUND_ENV AND NOT entry IN_LIST VELTRIC_PIPEWIRE_ENV)
                string(FIND "${entry}" "=" at)
                string(SUBSTRING "${entry}" 0 ${at} key)
                math(EXPR at "${at} + 1")
                string(SUBSTRING "${entry}" ${at} -1 value)
                veltric_in_asan_tree(value "${value}")
                set(entry "${key}=${value}")
            endif()
            list(APPEND twin_environment "${entry}")
        endforeach()
        set_tests_properties(${twin} PROPERTIES ENVIRONMENT "${twin_environment}")
    endif()
endfunction()

# veltric_in_asan_tree(var path): PATH, a path in this build tree, as the same path in the
# sanitizer build's (which lies inside this one); anything else as it is.
function(veltric_in_asan_tree var path)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE inside)
    cmake_path(IS_PREFIX VELTRIC_ASAN_DIR "${path}" NORMALIZE already)
    if(inside AND NOT already)
        file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} "${path}")
        cmake_path(APPEND VELTRIC_ASAN_DIR ${relative} OUTPUT_VARIABLE path)
    endif()
    set(${var} "${path}" PARENT_SCOPE)
endfunction()

# ctest starts the tests of highest COST first: the extra builds (1000 to 800), then the whole
# calibrations, then everything else.
set(VELTRIC_CALIBRATION_COST 700)

# veltric_hold_quiet(test BUILD|TIMING [COST c])
# Keeps the tests whose assertions depend on timing away from the machine's heavy jobs when
# ctest runs in parallel with tests/ctest-resources.json (as ./test does): the "quiet"
# resource has three slots, a heavy job (an extra build, a fuzzer, the package build) holds one
# and a timing test all three, so timing tests run neither beside a heavy job nor beside each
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

# veltric_share_realtime_cgroups(test...): the tests, of this folder, that make the capped
# profiles' cgroups take turns. Each cgroup gets a share of its parent's realtime runtime, and
# the kernel refuses a share beyond what the parent has left (EINVAL), so two that cap at once
# (a test and its sanitized twin included) would fail each other.
function(veltric_share_realtime_cgroups)
    foreach(test ${ARGN})
        if(TEST ${test})
            set_tests_properties(${test} PROPERTIES RESOURCE_LOCK realtime_cgroup_share)
        endif()
    endforeach()
endfunction()
