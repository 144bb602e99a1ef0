# Installs the program folder into STAGE, zips it, and builds the installer from the same
# files; the uninstaller gets the list of exactly those files.
# cmake -DBUILD_DIR= -DSTAGE= -DPACKAGE_NAME= -DVERSION= -DMAKENSIS= -DNSIS_SCRIPT=
#       -DUNINSTALLER_SCRIPT= -DICON= -DSVG= -DCONVERT= -DSTRIP= -P <this>
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "staging install failed")
endif()
foreach(required talvorn-config.exe talvorn-cli.exe MPFS2.exe quorvex.chm
                 platforms/qwindows.dll)
  if(NOT EXISTS "${STAGE}/${required}")
    message(FATAL_ERROR "the program folder lacks ${required}")
  endif()
endforeach()

# The guest run's cfgmgr32.dll stand-in is a test fixture: a package that held one would
# replace the user's configuration manager.
file(GLOB_RECURSE stand_ins "${STAGE}/*cfgmgr32*")
if(stand_ins)
  message(FATAL_ERROR "the program folder holds a test-only file: ${stand_ins}")
endif()

# The packages carry no debug information (the MinGW run time alone has 20 MB of it).
if(STRIP)
  file(GLOB_RECURSE binaries "${STAGE}/*.exe" "${STAGE}/*.dll")
  execute_process(COMMAND "${STRIP}" --strip-unneeded ${binaries} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip failed")
  endif()
endif()

get_filename_component(stage_parent "${STAGE}" DIRECTORY)
set(zip "${BUILD_DIR}/${PACKAGE_NAME}.zip")
file(REMOVE "${zip}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip "${PACKAGE_NAME}"
                WORKING_DIRECTORY "${stage_parent}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "zip failed")
endif()
message(STATUS "portable zip: ${zip}")

if(NOT MAKENSIS)
  message(WARNING "makensis not found (Debian package nsis): no installer")
  return()
endif()

# Files deepest first, then their folders, so each RMDir finds its folder empty.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
set(folders "")
set(size 0)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${STAGE}/${entry}")
    list(APPEND folders "${entry}")
  endif()
endforeach()
list(SORT folders ORDER DESCENDING)
set(lines "; The files the installer put into $INSTDIR, made by MakePackages.cmake.\n")
foreach(file IN LISTS files)
  string(REPLACE "/" "\\" windows_path "${file}")
  string(APPEND lines "Delete \"$INSTDIR\\${windows_path}\"\n")
  file(SIZE "${STAGE}/${file}" file_size)
  math(EXPR size "${size} + ${file_size}")
endforeach()
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" windows_path "${folder}")
  string(APPEND lines "RMDir \"$INSTDIR\\${windows_path}\"\n")
endforeach()
set(file_list "${stage_parent}/installed-files.nsh")
file(WRITE "${file_list}" "${lines}")

# The welcome and finish pages' picture, in the size and the uncompressed 24-bit form NSIS
# takes (ImageMagick draws SVG through rsvg-convert, Debian package librsvg2-bin).
set(wizard_bitmap "${stage_parent}/wizard.bmp")
file(REMOVE "${wizard_bitmap}")
if(NOT CONVERT)
  message(FATAL_ERROR "ImageMagick's convert not found (Debian package imagemagick): no installer")
endif()
execute_process(
  COMMAND "${CONVERT}" -background white -density 192 "${SVG}" -resize 128x128
          -gravity center -extent 164x314 -type TrueColor "BMP3:${wizard_bitmap}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${wizard_bitmap}")
  message(FATAL_ERROR "convert could not make ${wizard_bitmap} from ${SVG}")
endif()

set(nsis_options -V2 -INPUTCHARSET UTF8 "-DVERSION=${VERSION}" "-DICON=${ICON}"
                 "-DWIZARD_BITMAP=${wizard_bitmap}")
set(uninstaller "${stage_parent}/Uninstall.exe")
file(REMOVE "${uninstaller}")
execute_process(
  COMMAND "${MAKENSIS}" ${nsis_options} "-DFILES=${file_list}" "-DOUTFILE=${uninstaller}"
          "${UNINSTALLER_SCRIPT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed on the uninstaller")
endif()
file(SIZE "${uninstaller}" file_size)
math(EXPR size_kb "(${size} + ${file_size} + 1023) / 1024")

set(setup "${BUILD_DIR}/${PACKAGE_NAME}-setup.exe")
execute_process(
  COMMAND "${MAKENSIS}" ${nsis_options} "-DSTAGE=${STAGE}" "-DUNINSTALLER=${uninstaller}"
          "-DOUTFILE=${setup}" "-DSIZE_KB=${size_kb}" "${NSIS_SCRIPT}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed")
endif()
message(STATUS "installer: ${setup}")
