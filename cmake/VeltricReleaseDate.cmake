# The date of this version's entry in CHANGELOG.md ("## VERSION (YYYY-MM-DD)"), which dates
# what the build makes, so that two builds of one tree give the same bytes:
#   VELTRIC_RELEASE_DATE    YYYY-MM-DD (the man page's date)
#   VELTRIC_RELEASE_EPOCH   its midnight UTC in seconds since 1970 (the package's file times,
#                           as SOURCE_DATE_EPOCH)

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md release_heading
     REGEX "^## ${PROJECT_VERSION} \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
if(NOT release_heading MATCHES "\\(([0-9]+)-0?([0-9]+)-0?([0-9]+)\\)$")
    message(FATAL_ERROR "CHANGELOG.md has no dated entry for version ${PROJECT_VERSION}")
endif()
set(year ${CMAKE_MATCH_1})
set(month ${CMAKE_MATCH_2})
set(day ${CMAKE_MATCH_3})
string(REGEX MATCH "[0-9-]+-[0-9]+" VELTRIC_RELEASE_DATE "${release_heading}")

# Days since 1970-01-01 of a proleptic Gregorian date (days_from_civil of
# Howard Hinnant's "chrono-Compatible Low-Level Date Algorithms").
if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
else()
    math(EXPR shifted_month "${month} - 3")
endif()
math(EXPR era "${year} / 400")
math(EXPR year_of_era "${year} - ${era} * 400")
math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
math(EXPR day_of_era
     "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
math(EXPR VELTRIC_RELEASE_EPOCH "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
