# Installs the build into a fresh prefix and checks what the desktop gets: the binary, a valid
# launcher entry that starts it with the chosen files and offers it for the project file type
# that the installed type declares, the icon the entry names, and the help texts of every
# language beside the binary. Run by CTest:
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DPREFIX=<empty folder> -P tests/Install.cmake

cmake_minimum_required(VERSION 3.25)

foreach(required BUILD_DIR SOURCE_DIR PREFIX)
  if(NOT ${required})
    message(FATAL_ERROR "${required} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the install failed:\n${output}")
endif()

set(problems "")
set(desktop_entry "${PREFIX}/share/applications/orsan.desktop")
set(mime_package "${PREFIX}/share/mime/packages/orsan-project.xml")
set(icon "${PREFIX}/share/icons/hicolor/scalable/apps/orsan.svg")
foreach(installed "${PREFIX}/bin/orsan" "${desktop_entry}" "${mime_package}" "${icon}")
  if(NOT EXISTS "${installed}")
    string(APPEND problems "\n  missing: ${installed}")
  endif()
endforeach()
execute_process(COMMAND test -x "${PREFIX}/bin/orsan" RESULT_VARIABLE not_executable)
if(NOT not_executable EQUAL 0)
  string(APPEND problems "\n  bin/orsan is not executable")
endif()
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "the install is incomplete:${problems}")
endif()

# The keys of the entry's main group, one "Key=value" per line.
file(STRINGS "${desktop_entry}" entry_lines)
list(GET entry_lines 0 group)
if(NOT group STREQUAL "[Desktop Entry]")
  string(APPEND problems "\n  the entry does not begin with [Desktop Entry]: ${group}")
endif()
foreach(line IN LISTS entry_lines)
  if(line MATCHES "^([A-Za-z0-9-]+)=(.*)$")
    set(entry_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()

foreach(expected "Type=Application" "Exec=orsan %F" "Icon=orsan" "Name=Orsan"
                 "Terminal=false")
  string(REGEX MATCH "^[^=]+" key "${expected}")
  string(LENGTH "${key}=" key_length)
  string(SUBSTRING "${expected}" ${key_length} -1 value)
  if(NOT "${entry_${key}}" STREQUAL "${value}")
    string(APPEND problems "\n  ${key} is \"${entry_${key}}\", not \"${value}\"")
  endif()
endforeach()

foreach(list_key Categories MimeType)
  if(NOT "${entry_${list_key}}" MATCHES ";$")
    string(APPEND problems "\n  ${list_key} does not end with a semicolon")
  endif()
endforeach()
foreach(category AudioVideo Video)
  if(NOT "${entry_Categories}" MATCHES "(^|;)${category};")
    string(APPEND problems "\n  Categories lacks ${category}")
  endif()
endforeach()

# The entry offers the application for the type the installed package declares.
file(READ "${mime_package}" package)
string(REGEX MATCH "<mime-type type=\"([^\"]+)\"" _ "${package}")
set(project_type "${CMAKE_MATCH_1}")
if(project_type STREQUAL "")
  string(APPEND problems "\n  the MIME package declares no type")
elseif(NOT "${entry_MimeType}" MATCHES "(^|;)${project_type};")
  string(APPEND problems "\n  MimeType \"${entry_MimeType}\" lacks ${project_type}")
endif()

file(READ "${icon}" icon_text)
if(NOT icon_text MATCHES "<svg[^>]*viewBox=\"0 0 128 128\"")
  string(APPEND problems "\n  the icon is not a square SVG picture")
endif()

# The desktop's own checkers, where installed.
find_program(XMLLINT xmllint)
if(XMLLINT)
  execute_process(COMMAND ${XMLLINT} --noout "${icon}" "${mime_package}"
    RESULT_VARIABLE result ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND problems "\n  xmllint: ${output}")
  endif()
endif()
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} "${desktop_entry}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND problems "\n  desktop-file-validate: ${output}")
  endif()
endif()

# The help texts: the same files as in the source tree, in share/orsan/Help beside bin/.
file(GLOB_RECURSE shipped_help RELATIVE "${SOURCE_DIR}/Resources/Help" "${SOURCE_DIR}/Resources/Help/*.md")
file(GLOB_RECURSE installed_help RELATIVE "${PREFIX}/share/orsan/Help" "${PREFIX}/share/orsan/Help/*.md")
list(SORT shipped_help)
list(SORT installed_help)
if(NOT shipped_help)
  string(APPEND problems "\n  the source tree has no help texts")
elseif(NOT installed_help STREQUAL shipped_help)
  string(APPEND problems "\n  share/orsan/Help holds \"${installed_help}\", not \"${shipped_help}\"")
endif()
foreach(language en ru)
  if(NOT IS_DIRECTORY "${PREFIX}/share/orsan/Help/${language}")
    string(APPEND problems "\n  no help folder for ${language}")
  endif()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "the installed desktop files are wrong:${problems}")
endif()
message(STATUS "installed the binary, its desktop entry (${project_type}), icon, file type and help")
