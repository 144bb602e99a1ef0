# Stages the user guide for one system: copies the help project, its contents and index
# and every file of its [FILES] into a fresh folder, leaving out what is said for another
# system only. The build compiles the staged copy with chmcmd; tests/help stages it too.
#
#   cmake -DSOURCE_DIR=<help> -DSTAGE_DIR=<folder> -DPLATFORM=linux|windows|other
#         -P StageHelp.cmake
#
# A passage for one system only stands between markers, HTML comments that chmcmd and
# browsers ignore (in quorvex.hhp, on comment lines: ";<!--linux-->"):
#
#   <!--linux-->...<!--/linux-->       kept for linux, dropped for every other system
#   <!--windows-->...<!--/windows-->   kept for windows, dropped for every other system
#
# A kept passage loses its markers. Passages do not nest; an unclosed, stray or nested
# marker stops the staging with the file's name. PLATFORM other keeps neither kind. The
# [FILES] and the contents and index files are read from the staged project, so a page
# listed for one system only is staged for that system only. Pages, contents, index and
# project (.html, .htm, .hhc, .hhk, .hhp) are staged as text; any other file is copied as
# it is.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/HelpProject.cmake")

foreach(variable SOURCE_DIR STAGE_DIR PLATFORM)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "StageHelp.cmake: -D${variable}=... is required")
  endif()
endforeach()
set(help_systems linux windows)
if(NOT PLATFORM IN_LIST help_systems AND NOT PLATFORM STREQUAL "other")
  message(FATAL_ERROR "StageHelp.cmake: PLATFORM is '${PLATFORM}', not linux, windows or other")
endif()
if(NOT DEFINED PROJECT_FILE)
  set(PROJECT_FILE quorvex.hhp)
endif()
get_filename_component(source_dir "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(stage_dir "${STAGE_DIR}" ABSOLUTE)
if(stage_dir STREQUAL source_dir)
  message(FATAL_ERROR "StageHelp.cmake: STAGE_DIR must not be the source folder")
endif()

# Whether `text` is empty or ends a line, into `out`.
function(help_at_line_start text out)
  string(LENGTH "${text}" length)
  set(at FALSE)
  if(length EQUAL 0)
    set(at TRUE)
  else()
    math(EXPR last "${length} - 1")
    string(SUBSTRING "${text}" ${last} 1 end)
    if(end STREQUAL "\n")
      set(at TRUE)
    endif()
  endif()
  set(${out} ${at} PARENT_SCOPE)
endfunction()

# The text of `file` with the other systems' passages dropped, into `out`.
function(help_stage_text file out)
  file(READ "${file}" text)
  set(result "")
  while(TRUE)
    # The first marker of any system, opening or closing.
    set(first -1)
    set(first_system "")
    set(first_closing FALSE)
    foreach(system IN LISTS help_systems)
      foreach(kind open close)
        if(kind STREQUAL "open")
          set(marker "<!--${system}-->")
        else()
          set(marker "<!--/${system}-->")
        endif()
        string(FIND "${text}" "${marker}" at)
        if(at GREATER_EQUAL 0 AND (first LESS 0 OR at LESS first))
          set(first ${at})
          set(first_system ${system})
          if(kind STREQUAL "close")
            set(first_closing TRUE)
          else()
            set(first_closing FALSE)
          endif()
        endif()
      endforeach()
    endforeach()
    if(first LESS 0)
      string(APPEND result "${text}")
      break()
    endif()
    if(first_closing)
      message(FATAL_ERROR "${file}: <!--/${first_system}--> without its <!--${first_system}-->")
    endif()

    string(SUBSTRING "${text}" 0 ${first} before)
    string(APPEND result "${before}")
    set(open "<!--${first_system}-->")
    set(close "<!--/${first_system}-->")
    string(LENGTH "${open}" open_length)
    math(EXPR inner_start "${first} + ${open_length}")
    string(SUBSTRING "${text}" ${inner_start} -1 text)
    string(FIND "${text}" "${close}" end)
    if(end LESS 0)
      message(FATAL_ERROR "${file}: ${open} is not closed with ${close}")
    endif()
    string(SUBSTRING "${text}" 0 ${end} inner)
    foreach(system IN LISTS help_systems)
      string(FIND "${inner}" "<!--${system}-->" nested)
      string(FIND "${inner}" "<!--/${system}-->" nested_close)
      if(nested GREATER_EQUAL 0 OR nested_close GREATER_EQUAL 0)
        message(FATAL_ERROR "${file}: a marker of ${system} inside ${open}...${close}; "
                            "passages do not nest")
      endif()
    endforeach()
    if(first_system STREQUAL PLATFORM)
      # A marker alone on its line leaves no blank line behind.
      help_at_line_start("${result}" at_line_start)
      if(at_line_start AND inner MATCHES "^\n")
        string(SUBSTRING "${inner}" 1 -1 inner)
      endif()
      string(APPEND result "${inner}")
    endif()
    string(LENGTH "${close}" close_length)
    math(EXPR rest "${end} + ${close_length}")
    string(SUBSTRING "${text}" ${rest} -1 text)
    help_at_line_start("${result}" at_line_start)
    if(at_line_start AND text MATCHES "^\n")
      string(SUBSTRING "${text}" 1 -1 text)
    endif()
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Stages one file of the guide.
function(help_stage_file name)
  set(source "${source_dir}/${name}")
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "StageHelp.cmake: ${source} is listed in ${PROJECT_FILE} but missing")
  endif()
  get_filename_component(target_dir "${stage_dir}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${target_dir}")
  if(name MATCHES "\\.(html?|hhc|hhk|hhp)$")
    help_stage_text("${source}" text)
    file(WRITE "${stage_dir}/${name}" "${text}")
  else()
    file(COPY_FILE "${source}" "${stage_dir}/${name}")
  endif()
endfunction()

file(REMOVE_RECURSE "${stage_dir}")
file(MAKE_DIRECTORY "${stage_dir}")
help_stage_file("${PROJECT_FILE}")

# The staged project names the files: [OPTIONS]' contents and index, then [FILES].
talvorn_help_project_files("${stage_dir}/${PROJECT_FILE}" files)
foreach(name IN LISTS files)
  help_stage_file("${name}")
endforeach()
