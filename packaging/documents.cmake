# The documents installed with the program. The manual page and the changelog
# are compressed as the Debian policy asks (gzip -9n: no name and no time in
# the header, so the same sources give the same bytes); the copyright file is
# the machine-readable form of LICENSE; the changelog is made from NEWS.

set(vek_doc_build ${CMAKE_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${vek_doc_build})

# copyright: the licence text under a header, each line indented by one blank
# and each empty line written as " .".
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE vek_license)
string(FIND "${vek_license}" "Permission is hereby granted" vek_grant)
string(SUBSTRING "${vek_license}" ${vek_grant} -1 vek_license)
string(STRIP "${vek_license}" vek_license)
string(REGEX REPLACE "\n\n" "\n.\n" vek_license "${vek_license}")
string(REGEX REPLACE "\n" "\n " vek_license "${vek_license}")
file(WRITE ${vek_doc_build}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vek\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 the vek developers\n"
     "License: Expat\n"
     " ${vek_license}\n")

# changelog: NEWS in the Debian form. Each "vek VERSION ..." line of NEWS
# opens an entry and each "- " line is one change, wrapped to 80 columns; the
# date is the time of configuring, or SOURCE_DATE_EPOCH when that is set.
# Semicolons and brackets would split or join CMake's lists, so they are
# stood in for while the lines are handled.
function(vek_debian_changelog news_file out_file)
  file(READ ${news_file} text)
  string(REPLACE ";" "<vek:semicolon>" text "${text}")
  string(REPLACE "[" "<vek:open>" text "${text}")
  string(REPLACE "]" "<vek:close>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(trailer "\n -- ${VEK_MAINTAINER}  ${date}\n")
  set(out "")
  set(change "")
  set(open_entry OFF)
  # The made-up last line closes the last change and the last entry.
  foreach(line IN LISTS lines ITEMS "<vek:end>")
    set(opens OFF)
    if(line MATCHES "^vek ([^ ]+)")
      set(opens ON)
      set(version ${CMAKE_MATCH_1})
    endif()
    if(opens OR line STREQUAL "<vek:end>" OR line MATCHES "^- ")
      if(NOT change STREQUAL "")
        vek_wrap_change("${change}" wrapped)
        string(APPEND out "${wrapped}")
        set(change "")
      endif()
    endif()
    if(opens OR line STREQUAL "<vek:end>")
      if(open_entry)
        string(APPEND out "${trailer}")
      endif()
      if(opens)
        if(open_entry)
          string(APPEND out "\n")
        endif()
        string(APPEND out "vek (${version}) unstable; urgency=medium\n\n")
        set(open_entry ON)
      endif()
    elseif(line MATCHES "^- (.*)")
      set(change "${CMAKE_MATCH_1}")
    elseif(NOT change STREQUAL "")
      string(APPEND change " ${line}")
    endif()
  endforeach()
  string(REPLACE "<vek:semicolon>" ";" out "${out}")
  string(REPLACE "<vek:open>" "[" out "${out}")
  string(REPLACE "<vek:close>" "]" out "${out}")
  file(WRITE ${out_file} "${out}")
endfunction()

# One change as "  * " and lines of at most 80 columns indented by four.
function(vek_wrap_change text out_var)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "[ \t]+" ";" words "${text}")
  set(line "  *")
  set(lines "")
  foreach(word IN LISTS words)
    string(REGEX REPLACE "<vek:[a-z]+>" "x" measured "${line} ${word}")
    string(LENGTH "${measured}" length)
    if(length GREATER 80 AND NOT line STREQUAL "  *" AND NOT line STREQUAL "   ")
      string(APPEND lines "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  set(${out_var} "${lines}${line}\n" PARENT_SCOPE)
endfunction()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/NEWS)
vek_debian_changelog(${CMAKE_SOURCE_DIR}/NEWS ${vek_doc_build}/changelog)

find_program(VEK_GZIP gzip)
set(vek_man_page ${CMAKE_SOURCE_DIR}/doc/vek.1)
set(vek_changelog ${vek_doc_build}/changelog)
if(VEK_GZIP)
  add_custom_command(OUTPUT ${vek_doc_build}/vek.1.gz
                     COMMAND ${VEK_GZIP} -9n -c ${vek_man_page} > ${vek_doc_build}/vek.1.gz
                     DEPENDS ${vek_man_page} VERBATIM)
  add_custom_command(OUTPUT ${vek_doc_build}/changelog.gz
                     COMMAND ${VEK_GZIP} -9n -c ${vek_changelog} > ${vek_doc_build}/changelog.gz
                     DEPENDS ${vek_changelog} VERBATIM)
  add_custom_target(vek_documents ALL DEPENDS ${vek_doc_build}/vek.1.gz ${vek_doc_build}/changelog.gz)
  set(vek_man_page ${vek_doc_build}/vek.1.gz)
  set(vek_changelog ${vek_doc_build}/changelog.gz)
endif()

install(FILES ${vek_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${vek_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME $<IF:$<BOOL:${VEK_GZIP}>,changelog.gz,changelog>)
install(FILES ${vek_doc_build}/copyright ${CMAKE_SOURCE_DIR}/doc/vek.ini.sample
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
