# Builds the Debian package from the build folder and checks what it holds: the program
# folder with the utility, the command line and their companions, the relative links in
# bin/, the udev rule, the desktop entry, the icon, the manual page and the completion, and
# nothing else (no test programs from the shared bin/).
#
# cmake -DCPACK_COMMAND=... -DBUILD_DIR=... -DWORK_DIR=...
#       -DLINKS=bin/talvorn-config>lib/talvorn-config/talvorn-config|...
#       -DDATA_FILES=share/man/man1/talvorn-cli.1.gz|... -DEXPECTED_FILES=a|b|c -P <this>
# Paths are relative to the package's install prefix (or absolute). Prints "SKIPPED: ..."
# when the tools are missing.

cmake_minimum_required(VERSION 3.25)

foreach(var CPACK_COMMAND BUILD_DIR WORK_DIR LINKS EXPECTED_FILES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("SKIPPED: dpkg-deb not found (Debian package dpkg); cannot inspect the package")
  return()
endif()
if(NOT EXISTS "${CPACK_COMMAND}")
  message("SKIPPED: cpack not found at ${CPACK_COMMAND}")
  return()
endif()
if(NOT EXISTS "${BUILD_DIR}/CPackConfig.cmake")
  message(FATAL_ERROR "${BUILD_DIR}/CPackConfig.cmake is missing: packaging/CPack.cmake "
                      "is not included by the top-level CMakeLists.txt")
endif()

# The prefix and name the package was configured with.
include("${BUILD_DIR}/CPackConfig.cmake")
set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")

function(package_path out path)
  if(IS_ABSOLUTE "${path}")
    set(${out} ".${path}" PARENT_SCOPE)
  else()
    set(${out} ".${prefix}/${path}" PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${CPACK_COMMAND}" -G DEB -B "${WORK_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
  WORKING_DIRECTORY "${BUILD_DIR}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${result}):\n${output}")
endif()

file(GLOB packages "${WORK_DIR}/${CPACK_PACKAGE_NAME}_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one ${CPACK_PACKAGE_NAME}_*.deb in ${WORK_DIR}, found "
                      "${count}:\n${output}")
endif()
set(deb "${packages}")

execute_process(COMMAND "${DPKG_DEB}" -c "${deb}"
                RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed: ${error}")
endif()

# One line per entry: "lrwxrwxrwx root/root 0 2024-01-01 00:00 ./usr/bin/x -> target".
set(failures "")
set(files "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([-dl])([-rwxsStT]+) +([^ ]+) +([0-9]+) +[^ ]+ +[^ ]+ +(\\./[^ ]*)( -> (.*))?$")
    if(NOT line STREQUAL "")
      list(APPEND failures "unreadable listing line: ${line}")
    endif()
    continue()
  endif()
  set(type "${CMAKE_MATCH_1}")
  set(mode "${CMAKE_MATCH_2}")
  set(owner "${CMAKE_MATCH_3}")
  set(size "${CMAKE_MATCH_4}")
  set(path "${CMAKE_MATCH_5}")
  set(target "${CMAKE_MATCH_7}")
  if(NOT owner STREQUAL "root/root")
    list(APPEND failures "${path} is owned by ${owner}, not root/root")
  endif()
  if(type STREQUAL "d")
    continue()
  endif()
  list(APPEND files "${path}")
  set(type_of_${path} "${type}")
  set(mode_of_${path} "${mode}")
  set(target_of_${path} "${target}")
  set(size_of_${path} "${size}")
endforeach()

string(REPLACE "|" ";" expected "${EXPECTED_FILES}")
set(expected_paths "")
foreach(file IN LISTS expected)
  package_path(path "${file}")
  list(APPEND expected_paths "${path}")
  if(NOT path IN_LIST files)
    list(APPEND failures "missing: ${path}")
  endif()
endforeach()
foreach(path IN LISTS files)
  if(NOT path IN_LIST expected_paths)
    list(APPEND failures "not expected in the package: ${path}")
  endif()
endforeach()

# Each link in bin/ is relative and leads to its program in the program folder.
string(REPLACE "|" ";" links "${LINKS}")
foreach(pair IN LISTS links)
  string(REPLACE ">" ";" pair "${pair}")
  list(GET pair 0 link_file)
  list(GET pair 1 program_file)
  package_path(link "${link_file}")
  package_path(program "${program_file}")
  if(NOT link IN_LIST files)
    continue()
  endif()
  if(NOT "${type_of_${link}}" STREQUAL "l")
    list(APPEND failures "${link} is not a symbolic link")
  elseif(IS_ABSOLUTE "${target_of_${link}}")
    list(APPEND failures "${link} -> ${target_of_${link}} is not a relative link")
  else()
    get_filename_component(link_dir "${link}" DIRECTORY)
    get_filename_component(resolved "/pkg/${link_dir}/${target_of_${link}}" ABSOLUTE)
    get_filename_component(wanted "/pkg/${program}" ABSOLUTE)
    if(NOT resolved STREQUAL wanted)
      list(APPEND failures "${link} -> ${target_of_${link}} does not lead to ${program}")
    endif()
  endif()
endforeach()

# Files that are read, not run, beside those known by their extension.
set(data_paths "")
string(REPLACE "|" ";" data_files "${DATA_FILES}")
foreach(file IN LISTS data_files)
  package_path(path "${file}")
  list(APPEND data_paths "${path}")
endforeach()

# Programs are executable, data files are not.
foreach(path IN LISTS files)
  if("${type_of_${path}}" STREQUAL "l")
    continue()
  endif()
  if(path MATCHES "\\.(rules|desktop|svg|chm)$" OR path IN_LIST data_paths)
    if(NOT "${mode_of_${path}}" STREQUAL "rw-r--r--")
      list(APPEND failures "${path} has mode ${mode_of_${path}}, expected rw-r--r--")
    endif()
    if("${size_of_${path}}" EQUAL 0)
      list(APPEND failures "${path} is empty")
    endif()
  elseif(NOT "${mode_of_${path}}" STREQUAL "rwxr-xr-x")
    list(APPEND failures "${path} has mode ${mode_of_${path}}, expected rwxr-xr-x")
  endif()
endforeach()

# The run-time libraries the utility needs are named as dependencies.
execute_process(COMMAND "${DPKG_DEB}" -f "${deb}" Depends
                RESULT_VARIABLE result OUTPUT_VARIABLE depends ERROR_VARIABLE error)
foreach(library libqt6widgets6 libhidapi-hidraw0)
  if(NOT depends MATCHES "(^|[ ,])${library}([ ,(]|$)")
    list(APPEND failures "Depends does not name ${library}: ${depends}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message("dpkg-deb -c ${deb}:\n${listing}")
  message(FATAL_ERROR "${deb}:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${deb}: ${count} files as expected")
file(REMOVE_RECURSE "${WORK_DIR}")
