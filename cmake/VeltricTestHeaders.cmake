# Precompiled headers for the tests. Every test file re-parsed GoogleTest, nlohmann/json and
# (for the window's tests) the Qt widget headers, which took most of its compile time. Each
# set is compiled once by a tiny executable of its own and reused by every test of its kind.
# A precompiled header only fits code built with the same flags: the owners are executables
# like the tests (position-independent code differs between executables and libraries), and
# the Qt owner links Qt Widgets, whose flags the window's tests share. Tests that link some
# other part of Qt only get no precompiled header.

set(VELTRIC_TEST_HEADERS <gtest/gtest.h> <nlohmann/json.hpp> <filesystem> <fstream> <functional>
    <map> <optional> <string> <thread> <vector>)
set(VELTRIC_TEST_QT_HEADERS <QApplication> <QDialog> <QImage> <QLabel> <QPushButton> <QString>
    <QTimer> <QWidget>)

# libpulse's compile flags define _REENTRANT (which glibc ignores) for everything that links the
# platform layer. A precompiled header made without it is refused where it is defined, so the
# owners and every test that reuses their headers define it alike.
if(WIN32)
    set(VELTRIC_TEST_HEADER_DEFINITIONS "")
else()
    set(VELTRIC_TEST_HEADER_DEFINITIONS _REENTRANT)
endif()

# Makes the owner targets; call once, after GoogleTest is found.
function(veltric_add_test_header_owners)
    # The Windows cross-build, a dozen test files built as a check, keeps plain compiles.
    if(CMAKE_CROSSCOMPILING)
        return()
    endif()
    set(source ${CMAKE_BINARY_DIR}/test-headers/owner.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
    add_executable(veltric_test_headers ${source})
    target_link_libraries(veltric_test_headers PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
    target_compile_definitions(veltric_test_headers PRIVATE ${VELTRIC_TEST_HEADER_DEFINITIONS})
    target_precompile_headers(veltric_test_headers PRIVATE ${VELTRIC_TEST_HEADERS})
    if(TARGET Qt6::Widgets)
        add_executable(veltric_test_qt_headers ${source})
        target_link_libraries(veltric_test_qt_headers PRIVATE GTest::gtest
                              nlohmann_json::nlohmann_json Qt6::Widgets)
        target_compile_definitions(veltric_test_qt_headers PRIVATE
                                   ${VELTRIC_TEST_HEADER_DEFINITIONS})
        target_precompile_headers(veltric_test_qt_headers PRIVATE ${VELTRIC_TEST_HEADERS}
                                  ${VELTRIC_TEST_QT_HEADERS})
    endif()
endfunction()

# Sets `out` to WIDGETS when the libraries bring in Qt Widgets, OTHER_QT for any other part of
# Qt, or NONE; follows the libraries' own link interfaces.
function(veltric_qt_kind out)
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
        endif()
        get_target_property(linked ${lib} INTERFACE_LINK_LIBRARIES)
        if(linked)
            list(APPEND pending ${linked})
        endif()
    endwhile()
    set(${out} ${kind} PARENT_SCOPE)
endfunction()

# Gives test `name`, linked with `libs`, the precompiled headers of its kind.
function(veltric_reuse_test_headers name)
    if(NOT TARGET veltric_test_headers)
        return()
    endif()
    veltric_qt_kind(kind ${ARGN})
    if(kind STREQUAL "WIDGETS")
        set(owner veltric_test_qt_headers)
    elseif(kind STREQUAL "NONE")
        set(owner veltric_test_headers)
    else()
        return()
    endif()
    # The header set includes json.hpp: its include folder must be on the test's path.
    target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(${name} PRIVATE ${VELTRIC_TEST_HEADER_DEFINITIONS})
    target_precompile_headers(${name} REUSE_FROM ${owner})
endfunction()
