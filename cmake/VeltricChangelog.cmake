# The package's changelog.gz and the AppStream release list, both made from CHANGELOG.md at
# configure time (the file is a configure dependency, so an edit reconfigures):
#   VELTRIC_DEBIAN_CHANGELOG     build/packaging/changelog.gz, Debian's changelog format
#   VELTRIC_APPSTREAM_RELEASES   the <release> elements, newest first
#
# CHANGELOG.md: "## VERSION (YYYY-MM-DD)" headings, newest first, each followed by items that
# start with "- " and continue on lines indented by two blanks. Lines before the first heading
# are its preamble.

set(changelog_source ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_source})
file(READ ${changelog_source} changelog_text)
if(changelog_text MATCHES ";")
    # CMake's lists would split the line there.
    message(FATAL_ERROR "CHANGELOG.md: no semicolons, please")
endif()

# Day of the week of a date (Zeller's congruence), as RFC 2822 names it.
function(veltric_weekday out year month day)
    if(month LESS 3)
        math(EXPR month "${month} + 12")
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR h "(${day} + (13 * (${month} + 1)) / 5 + ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400) % 7")
    set(names Sat Sun Mon Tue Wed Thu Fri)
    list(GET names ${h} name)
    set(${out} ${name} PARENT_SCOPE)
endfunction()

function(veltric_xml_text out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    string(REGEX REPLACE "`([^`]*)`" "<code>\\1</code>" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(debian "")
set(releases "")
set(version "")
set(item_open FALSE)
set(items_xml "")

# Closes the open entry: its Debian trailer and its AppStream element.
macro(veltric_close_changelog_entry)
    if(version)
        string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" ignored "${date}")
        set(year ${CMAKE_MATCH_1})
        set(day ${CMAKE_MATCH_3})
        math(EXPR month_index "${CMAKE_MATCH_2} - 1")
        veltric_weekday(weekday ${year} ${CMAKE_MATCH_2} ${day})
        set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
        list(GET months ${month_index} month)
        string(APPEND debian "\n -- ${CPACK_PACKAGE_CONTACT}  ${weekday}, ${day} ${month} "
               "${year} 00:00:00 +0000\n")
        string(APPEND releases "    <release version=\"${version}\" date=\"${date}\">\n"
               "      <description>\n        <ul>\n${items_xml}        </ul>\n"
               "      </description>\n    </release>\n")
    endif()
endmacro()

macro(veltric_close_changelog_item)
    if(item_open)
        veltric_xml_text(item_xml "${item}")
        string(APPEND items_xml "          <li>${item_xml}</li>\n")
        set(item_open FALSE)
    endif()
endmacro()

string(REPLACE "\n" ";" changelog_lines "${changelog_text}")
foreach(line IN LISTS changelog_lines)
    string(REPLACE "`" "" plain "${line}")
    if(line MATCHES "^## ([0-9][0-9A-Za-z.+~-]*) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
        set(next_version ${CMAKE_MATCH_1})
        set(next_date ${CMAKE_MATCH_2})
        veltric_close_changelog_item()
        veltric_close_changelog_entry()
        set(version ${next_version})
        set(date ${next_date})
        set(items_xml "")
        if(NOT debian STREQUAL "")
            string(APPEND debian "\n")
        endif()
        string(APPEND debian "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n\n")
    elseif(NOT version)
        # The preamble.
    elseif(line MATCHES "^- (.+)$")
        veltric_close_changelog_item()
        set(item "${CMAKE_MATCH_1}")
        set(item_open TRUE)
        string(REGEX REPLACE "^- " "  * " plain "${plain}")
        string(APPEND debian "${plain}\n")
    elseif(item_open AND line MATCHES "^  ([^ ].*)$")
        string(APPEND item " ${CMAKE_MATCH_1}")
        string(APPEND debian "  ${plain}\n")
    elseif(line STREQUAL "")
        veltric_close_changelog_item()
    else()
        message(FATAL_ERROR "CHANGELOG.md: not an entry heading or item: \"${line}\"")
    endif()
endforeach()
veltric_close_changelog_item()
veltric_close_changelog_entry()
if(releases STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md has no \"## VERSION (YYYY-MM-DD)\" entry")
endif()
if(NOT changelog_text MATCHES "\n## ${PROJECT_VERSION} \\(")
    message(FATAL_ERROR "CHANGELOG.md has no entry for version ${PROJECT_VERSION}")
endif()

set(VELTRIC_APPSTREAM_RELEASES "${releases}")
set(VELTRIC_DEBIAN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/changelog "${debian}")
# Debian wants it compressed at the highest level without a timestamp in the header.
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
                OUTPUT_FILE ${VELTRIC_DEBIAN_CHANGELOG} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip of the package's changelog failed (status ${status})")
endif()
