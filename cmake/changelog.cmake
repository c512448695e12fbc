# CHANGELOG.md is the one account of what each version brings. From it the configure makes the
# Debian changelog (QLM_DEBIAN_CHANGELOG, installed with the docs) and takes the date of this
# version's entry, in seconds since 1970 (QLM_RELEASE_EPOCH: the packages' file time when no
# SOURCE_DATE_EPOCH is set). A version that CHANGELOG.md does not name stops the configure.
#
# Its form: an entry per version, newest first, "## [VERSION] - YYYY-MM-DD", with "### Added"
# and the like above lines that begin with "- " (continued by lines indented by two blanks).
# "## [Unreleased]" is left out of the Debian changelog.

set(QLM_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QLM_CHANGELOG})
set(QLM_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/changelog)

# qlm_days_since_1970(OUT YEAR MONTH DAY): the day's number, 1970-01-01 being 0, of a date of
# the Gregorian calendar from 1970 on.
function(qlm_days_since_1970 out year month day)
  math(EXPR month "${month}")  # "07" as 7
  math(EXPR day "${day}")
  if(month LESS_EQUAL 2)
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 9")
  else()
    math(EXPR month "${month} - 3")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR days "${era} * 146097 + ${day_of_era} - 719468")
  set(${out} ${days} PARENT_SCOPE)
endfunction()

file(STRINGS ${QLM_CHANGELOG} lines ENCODING UTF-8)
set(debian "")
set(in_entry FALSE)
set(QLM_RELEASE_EPOCH "")
set(weekdays Thu Fri Sat Sun Mon Tue Wed)  # 1970-01-01 was a Thursday
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    if(in_entry)
      string(APPEND debian "\n -- ${QLM_MAINTAINER}  ${signed}\n\n")
    endif()
    set(in_entry FALSE)
    if(line MATCHES "^## \\[([0-9][0-9.]*)\\] - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(entry_version ${CMAKE_MATCH_1})
      set(year ${CMAKE_MATCH_2})
      set(month ${CMAKE_MATCH_3})
      set(day ${CMAKE_MATCH_4})
      qlm_days_since_1970(days ${year} ${month} ${day})
      math(EXPR weekday "${days} % 7")
      list(GET weekdays ${weekday} weekday)
      math(EXPR month_index "${month} - 1")
      list(GET months ${month_index} month_name)
      set(signed "${weekday}, ${day} ${month_name} ${year} 00:00:00 +0000")
      if(entry_version STREQUAL PROJECT_VERSION)
        math(EXPR QLM_RELEASE_EPOCH "${days} * 86400")
      endif()
      string(APPEND debian "${PROJECT_NAME} (${entry_version}) unstable; urgency=medium\n\n")
      set(in_entry TRUE)
    elseif(NOT line MATCHES "^## \\[Unreleased\\]$")
      message(FATAL_ERROR "CHANGELOG.md: \"${line}\" is no entry of the form "
                          "\"## [VERSION] - YYYY-MM-DD\"")
    endif()
  elseif(in_entry AND line MATCHES "^- (.*)$")
    string(APPEND debian "  * ${CMAKE_MATCH_1}\n")
  elseif(in_entry AND line MATCHES "^  ([^ ].*)$")
    string(APPEND debian "    ${CMAKE_MATCH_1}\n")
  endif()
endforeach()
if(in_entry)
  string(APPEND debian "\n -- ${QLM_MAINTAINER}  ${signed}\n")
endif()
if(QLM_RELEASE_EPOCH STREQUAL "")
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\" for "
                      "version ${PROJECT_VERSION} of CMakeLists.txt: add one")
endif()
# Backquotes mark names in Markdown; the Debian changelog is plain text.
string(REPLACE "`" "" debian "${debian}")
# Written only when it changed, so that a configure alone rebuilds nothing.
file(WRITE ${QLM_DEBIAN_CHANGELOG}.new "${debian}")
configure_file(${QLM_DEBIAN_CHANGELOG}.new ${QLM_DEBIAN_CHANGELOG} COPYONLY)
