# Installs the build into a fresh prefix and checks that a desktop finds Velmor there: the program, a desktop entry
# that desktop-file-validate accepts and that names them, and the icon, each in its usual place and nothing else.
#   cmake -DBUILD_DIR=… -DPREFIX=… -DBINDIR=bin -DDATADIR=share -P InstallTest.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(program "${BINDIR}/velmor")
set(entry "${DATADIR}/applications/velmor.desktop")
set(icon "${DATADIR}/icons/hicolor/scalable/apps/velmor.svg")
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected "${program};${entry};${icon}")
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()

execute_process(COMMAND test -x "${PREFIX}/${program}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${program} is not executable")
endif()

execute_process(COMMAND desktop-file-validate "${PREFIX}/${entry}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate ${entry}:\n${output}")
endif()

# The entry starts the installed program and shows the installed icon, each by its name.
file(STRINGS "${PREFIX}/${entry}" lines)
foreach(wanted "Exec=velmor" "Icon=velmor" "Type=Application")
  if(NOT wanted IN_LIST lines)
    message(FATAL_ERROR "${entry} has no line ${wanted}")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
