# Cheaper compiles: precompiled headers, and the libraries' combined compiles. Every source
# that includes nlohmann/json re-parsed it, and every window source (and every window test) the
# Qt widget headers; GoogleTest too in each test. Each set is compiled once by a tiny target of
# its own, its owner, and reused by every target of its kind.
#
# A precompiled header only fits code built with the same flags, so there are two families of
# owners: static libraries, for the libraries (position-independent code, -fPIC), and
# executables, for the tests (-fPIE). The Qt owners link Qt Widgets, whose flags the window's
# code shares. Code that links some other part of Qt only gets no precompiled header.

set(VELTRIC_JSON_HEADERS <nlohmann/json.hpp> <filesystem> <functional> <map> <memory> <optional>
    <string> <string_view> <vector>)
set(VELTRIC_QT_HEADERS <QApplication> <QDialog> <QImage> <QLabel> <QPushButton> <QString>
    <QTimer> <QWidget>)
set(VELTRIC_TEST_HEADERS <gtest/gtest.h> ${VELTRIC_JSON_HEADERS} <fstream> <thread>)

# libpulse's compile flags define _REENTRANT (which glibc ignores) for everything that links the
# platform layer. A precompiled header made without it is refused where it is defined, so the
# owners and every target that reuses their headers define it alike.
if(WIN32)
    set(VELTRIC_PCH_DEFINITIONS "")
else()
    set(VELTRIC_PCH_DEFINITIONS _REENTRANT)
endif()

# Compiles each library's sources in a few combined units (CMake's unity build): the JSON and
# Qt templates every source instantiates are then compiled once per unit instead of once per
# source, which more than halves a cold build. scripts/setup turns it on for ./run and ./test;
# a developer's own build folder keeps one unit per source, which rebuilds less after an edit
# and shows a source that does not include what it uses.
option(VELTRIC_UNITY_BUILD "Compile each library's sources in a few combined units" OFF)

# veltric_add_header_owner(name LIBRARY|EXECUTABLE HEADERS h ... LIBS lib ...)
function(veltric_add_header_owner name kind)
    cmake_parse_arguments(O "" "" "HEADERS;LIBS" ${ARGN})
    set(source ${CMAKE_BINARY_DIR}/precompiled-headers/owner.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    if(kind STREQUAL "LIBRARY")
        add_library(${name} STATIC ${source})
    else()
        add_executable(${name} ${source})
    endif()
    target_link_libraries(${name} PRIVATE ${O_LIBS})
    target_compile_definitions(${name} PRIVATE ${VELTRIC_PCH_DEFINITIONS})
    target_precompile_headers(${name} PRIVATE ${O_HEADERS})
endfunction()

# Sets `out` to WIDGETS when the libraries bring in Qt Widgets, OTHER_QT for any other part of
# Qt, JSON for nlohmann/json without Qt, or NONE; follows the libraries' own link interfaces.
function(veltric_header_kind out)
    set(kind NONE)
    set(pending ${ARGN})
    set(seen "")
    while(pending)
        list(POP_FRONT pending lib)
        if(lib IN_LIST seen OR NOT TARGET ${lib})
            continue()
        endif()
        list(APPEND seen ${lib})
        if(lib STREQUAL "Qt6::Widgets")
            set(kind WIDGETS)
            break()
        elseif(lib MATCHES "^Qt6::")
            set(kind OTHER_QT)
        elseif(lib STREQUAL "nlohmann_json::nlohmann_json" AND kind STREQUAL "NONE")
            set(kind JSON)
        endif()
        get_target_property(linked ${lib} INTERFACE_LINK_LIBRARIES)
        if(linked)
            list(APPEND pending ${linked})
        endif()
    endwhile()
    set(${out} ${kind} PARENT_SCOPE)
endfunction()

# Makes `name` reuse the precompiled headers of `owner`.
function(veltric_reuse_headers name owner)
    # The header sets include json.hpp: its include folder must be on the target's path.
    target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(${name} PRIVATE ${VELTRIC_PCH_DEFINITIONS})
    target_precompile_headers(${name} REUSE_FROM ${owner})
endfunction()

# Makes the libraries' owners; call once, after Qt is found. The Windows cross-build, a
# checking build, keeps plain compiles.
function(veltric_add_library_header_owners)
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    veltric_add_header_owner(veltric_library_headers LIBRARY HEADERS ${VELTRIC_JSON_HEADERS}
                             LIBS nlohmann_json::nlohmann_json)
    # The libraries' stricter warnings (veltric_library_compile) change what GCC predefines
    # (-Wpedantic leaves out __cpp_runtime_arrays), and GCC refuses a precompiled header made
    # without them: the owners are compiled with them too.
    target_compile_options(veltric_library_headers PRIVATE ${VELTRIC_STRICT_WARNINGS})
    if(TARGET Qt6::Widgets)
        veltric_add_header_owner(veltric_library_qt_headers LIBRARY
                                 HEADERS ${VELTRIC_JSON_HEADERS} ${VELTRIC_QT_HEADERS}
                                 LIBS nlohmann_json::nlohmann_json Qt6::Widgets)
        target_compile_options(veltric_library_qt_headers PRIVATE ${VELTRIC_STRICT_WARNINGS})
    endif()
endfunction()

# Gives library `name` the precompiled headers of its kind (none to a library that uses neither
# JSON nor Qt Widgets: loading them would cost its small sources more than it saves) and, with
# VELTRIC_UNITY_BUILD, combined compiles. Call after its target_link_libraries.
function(veltric_library_compile name)
    # The product's own code is held to stricter warnings than the tests: implicit narrowing and
    # sign changes, shadowed names, C casts, extensions and polymorphic bases without a virtual
    # destructor. Headers of other libraries come in as system headers and are not checked.
    target_compile_options(${name} PRIVATE ${VELTRIC_STRICT_WARNINGS})
    if(VELTRIC_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    endif()
    if(NOT TARGET veltric_library_headers)
        return()
    endif()
    get_target_property(libs ${name} LINK_LIBRARIES)
    veltric_header_kind(kind ${libs})
    if(kind STREQUAL "WIDGETS" AND TARGET veltric_library_qt_headers)
        veltric_reuse_headers(${name} veltric_library_qt_headers)
    elseif(kind STREQUAL "JSON")
        veltric_reuse_headers(${name} veltric_library_headers)
    endif()
endfunction()

# Makes the tests' owners; call once, after GoogleTest is found. The Windows cross-build, a
# dozen test files built as a check, keeps plain compiles.
function(veltric_add_test_header_owners)
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    veltric_add_header_owner(veltric_test_headers EXECUTABLE HEADERS ${VELTRIC_TEST_HEADERS}
                             LIBS GTest::gtest nlohmann_json::nlohmann_json)
    if(TARGET Qt6::Widgets)
        veltric_add_header_owner(veltric_test_qt_headers EXECUTABLE
                                 HEADERS ${VELTRIC_TEST_HEADERS} ${VELTRIC_QT_HEADERS}
                                 LIBS GTest::gtest nlohmann_json::nlohmann_json Qt6::Widgets)
    endif()
endfunction()

# Gives test `name`, linked with `libs`, the precompiled headers of its kind.
function(veltric_reuse_test_headers name)
    if(NOT TARGET veltric_test_headers)
        return()
    endif()
    veltric_header_kind(kind ${ARGN})
    if(kind STREQUAL "WIDGETS")
        veltric_reuse_headers(${name} veltric_test_qt_headers)
    elseif(NOT kind STREQUAL "OTHER_QT")
        veltric_reuse_headers(${name} veltric_test_headers)
    endif()
endfunction()
