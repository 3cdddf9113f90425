# The newest release as the Debian changelog and the AppStream metainfo write it, made from the
# project's version, PV_RELEASE_DATE (YYYY-MM-DD) and packaging/release-notes.txt, so neither
# can name another version than the program reports:
#   PV_RELEASE_CHANGELOG_DATE   the changelog's date, "Fri, 18 Dec 2026 12:00:00 +0000"
#   PV_RELEASE_NOTES_CHANGELOG  the notes as the entry's lines
#   PV_RELEASE_NOTES_XML        the notes as one paragraph of XML text
function(pv_release_entry)
    if(NOT PV_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        message(FATAL_ERROR "PV_RELEASE_DATE is '${PV_RELEASE_DATE}', not YYYY-MM-DD")
    endif()
    set(year ${CMAKE_MATCH_1})
    set(day ${CMAKE_MATCH_3})
    math(EXPR month "${CMAKE_MATCH_2} - 1")
    if(month LESS 0 OR month GREATER 11 OR day LESS 1 OR day GREATER 31)
        message(FATAL_ERROR "PV_RELEASE_DATE ${PV_RELEASE_DATE} is no day")
    endif()

    # The day of the week (0 is Sunday), by Sakamoto's method: dpkg checks the changelog's.
    set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    list(GET month_offsets ${month} offset)
    set(y ${year})
    if(month LESS 2)
        math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    set(weekdays Sun Mon Tue Wed Thu Fri Sat)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(GET weekdays ${weekday} weekday_name)
    list(GET months ${month} month_name)
    set(PV_RELEASE_CHANGELOG_DATE "${weekday_name}, ${day} ${month_name} ${year} 12:00:00 +0000"
        PARENT_SCOPE)

    set(notes_file ${PROJECT_SOURCE_DIR}/packaging/release-notes.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${notes_file})
    file(STRINGS ${notes_file} notes REGEX "^[^#]")
    if(NOT notes)
        message(FATAL_ERROR "${notes_file} says nothing about ${PROJECT_VERSION}")
    endif()
    list(JOIN notes "\n    " changelog_notes)
    set(PV_RELEASE_NOTES_CHANGELOG "  * ${changelog_notes}" PARENT_SCOPE)
    list(JOIN notes " " xml)
    string(REPLACE "&" "&amp;" xml "${xml}")
    string(REPLACE "<" "&lt;" xml "${xml}")
    string(REPLACE ">" "&gt;" xml "${xml}")
    set(PV_RELEASE_NOTES_XML "${xml}" PARENT_SCOPE)
endfunction()
pv_release_entry()
