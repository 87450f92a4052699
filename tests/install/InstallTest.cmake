# Installs the build tree into a fresh prefix under the system's temporary
# folder (outside the sources, so the programs cannot fall back on them) and
# checks what lands there. Fails with the list of what is missing or wrong.
cmake_minimum_required(VERSION 3.25)

set(problems)
macro(problem text)
  list(APPEND problems "${text}")
endmacro()

string(RANDOM LENGTH 10 suffix)
set(prefix "/tmp/sorvane-install-${suffix}")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

# What must be there. PROGRAMS: the program names, separated by commas.
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
set(expected)
foreach(program IN LISTS PROGRAMS)
  list(APPEND expected "${BIN_DIR}/${program}")
endforeach()
file(GLOB data_files RELATIVE "${SOURCE_DATA}" "${SOURCE_DATA}/*.dat" "${SOURCE_DATA}/*.dic" "${SOURCE_DATA}/demo/*")
foreach(file IN LISTS data_files)
  list(APPEND expected "${DATA_DIR}/${file}")
endforeach()
set(id org.sorvane.Voravovi)
list(APPEND expected
  "${SHARE_DIR}/applications/${id}.desktop"
  "${SHARE_DIR}/metainfo/${id}.metainfo.xml"
  "${SHARE_DIR}/icons/hicolor/scalable/apps/${id}.svg"
  "${SHARE_DIR}/icons/hicolor/scalable/status/${id}-new-mail.svg")
foreach(size 16 22 24 32 48 64 128 256)
  list(APPEND expected
    "${SHARE_DIR}/icons/hicolor/${size}x${size}/apps/${id}.png"
    "${SHARE_DIR}/icons/hicolor/${size}x${size}/status/${id}-new-mail.png")
endforeach()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${prefix}" "${prefix}/*")
foreach(file IN LISTS expected)
  if(NOT file IN_LIST installed)
    problem("missing: ${file}")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(NOT file IN_LIST expected)
    problem("not expected: ${file}")
  endif()
endforeach()
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND test -x "${prefix}/${BIN_DIR}/${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    problem("not executable: ${BIN_DIR}/${program}")
  endif()
endforeach()

# The desktop's checkers accept the entry and the metainfo.
foreach(tool DESKTOP_FILE_VALIDATE APPSTREAMCLI)
  if(NOT ${tool})
    problem("${tool} not found: scripts/deps.sh installs it")
  endif()
endforeach()
if(DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${prefix}/${SHARE_DIR}/applications/${id}.desktop"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    problem("desktop-file-validate: ${output}")
  endif()
endif()
if(APPSTREAMCLI)
  execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net --strict "${prefix}/${SHARE_DIR}/metainfo/${id}.metainfo.xml"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    problem("appstreamcli validate: ${output}")
  endif()
endif()

# The installed command line runs its demo on the installed dictionaries and
# mailbox, from a folder that holds neither.
execute_process(COMMAND "${prefix}/${BIN_DIR}/sorvane-cli" demo
                WORKING_DIRECTORY "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT output MATCHES "\tSpam\t")
  problem("sorvane-cli demo (exit ${result}):\n${output}${errors}")
endif()

file(REMOVE_RECURSE "${prefix}")
if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "${text}")
endif()
