# The layers of the sources, and the libraries they build into.
#
# Every folder of src/ holds core files and page files. Core files use Qt Core (and Qt Gui
# where images need it) and never a widget; they build into lanzhou_<folder>, which the
# command modules of lanzhou-cli and the core tests link. Page files hold the widgets and their
# handlers; they build into lanzhou_<folder>_page. The layers, from the bottom up, are every
# folder's core in the order of LANZHOU_FOLDERS, then every folder's pages in the same order:
#
#   cores:  convert  tcp  http  script  json  cli
#   pages:  ui  convert  tcp  http  script  json  app
#
# A file may include the headers of its own layer and of the layers below it: no core file
# includes a page header or a widget, and no folder includes a folder above it. The layering
# test (tests/layering) checks the sources against this order and the libraries and programs
# against their layer; this list is the one place the order is written.
set(LANZHOU_FOLDERS ui convert tcp http script json cli app)

# Sorts the .cpp and .h files of the current source folder into core and page files and
# records them for the layering test. Page files are those whose names end in "_page" and
# those named (without extension, and without the "_p" of an internal header) in PAGE; with
# PAGE_ONLY every file is one. Sets core_sources and page_sources, the .cpp files, in the
# caller's scope.
function(lanzhou_sort_sources)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "PAGE_ONLY" "" "PAGE")
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT folder IN_LIST LANZHOU_FOLDERS)
    message(FATAL_ERROR "src/${folder} has no place in LANZHOU_FOLDERS (cmake/layering.cmake)")
  endif()
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(core_sources)
  set(page_sources)
  foreach(file ${files})
    get_filename_component(name ${file} NAME_WE)
    string(REGEX REPLACE "_p$" "" name ${name})
    if(ARG_PAGE_ONLY OR name MATCHES "_page$" OR name IN_LIST ARG_PAGE)
      set(layer page)
    else()
      set(layer core)
    endif()
    set_property(GLOBAL APPEND PROPERTY LANZHOU_LAYER_FILES "file\t${layer}\t${folder}\t${file}")
    if(file MATCHES "\\.cpp$")
      list(APPEND ${layer}_sources ${file})
    endif()
  endforeach()
  set(core_sources ${core_sources} PARENT_SCOPE)
  set(page_sources ${page_sources} PARENT_SCOPE)
endfunction()

# Records a library or program as belonging to a layer (core or page), so that the layering
# test can check what it links and, for a program or module, what it loads.
function(lanzhou_layer_target target layer)
  set_property(GLOBAL APPEND PROPERTY LANZHOU_LAYER_TARGETS "${layer}\t${target}")
endfunction()

# Builds the current folder into lanzhou_<folder> (its core files) and lanzhou_<folder>_page
# (its page files, linking the core library), as far as it has such files. PAGE and PAGE_ONLY
# as for lanzhou_sort_sources; files matching EXCLUDE (a regular expression) are left to the
# caller, which builds them into a library of their own.
function(lanzhou_folder_libraries)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "PAGE_ONLY" "EXCLUDE" "PAGE")
  set(options)
  if(ARG_PAGE_ONLY)
    set(options PAGE_ONLY)
  endif()
  lanzhou_sort_sources(${options} PAGE ${ARG_PAGE})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(ARG_EXCLUDE)
    list(FILTER core_sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    list(FILTER page_sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  foreach(layer core page)
    if(NOT ${layer}_sources)
      continue()
    endif()
    if(layer STREQUAL "core")
      set(name lanzhou_${folder})
    else()
      set(name lanzhou_${folder}_page)
    endif()
    add_library(${name} STATIC ${${layer}_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    lanzhou_strict(${name})
    lanzhou_layer_target(${name} ${layer})
  endforeach()
  if(TARGET lanzhou_${folder} AND TARGET lanzhou_${folder}_page)
    target_link_libraries(lanzhou_${folder}_page PUBLIC lanzhou_${folder})
  endif()
endfunction()

# Writes what the layering test reads: the folders' order, every source file with its layer,
# the widget libraries and the folders of their headers, and every recorded library and
# program with its layer, its file and what it links. Called at the end of the top-level
# CMakeLists.txt, once every target is known.
function(lanzhou_write_layering output)
  string(REPLACE ";" " " order "${LANZHOU_FOLDERS}")
  set(lines "order\t${order}")
  get_property(files GLOBAL PROPERTY LANZHOU_LAYER_FILES)
  list(APPEND lines ${files})
  # The widget libraries: what a core library must not reach and a core program must not load.
  list(APPEND lines "widget_library\tQt6::Widgets\tlibQt6Widgets" "widget_library\tQScintilla::QScintilla\tlibqscintilla2")
  get_target_property(widget_dirs Qt6::Widgets INTERFACE_INCLUDE_DIRECTORIES)
  foreach(dir ${widget_dirs})
    if(dir MATCHES "/QtWidgets$")
      list(APPEND lines "widget_headers\tQtWidgets\t${dir}")
    endif()
  endforeach()
  list(APPEND lines "widget_headers\tQsci\t${QSCINTILLA_INCLUDE_DIR}/Qsci")
  get_property(targets GLOBAL PROPERTY LANZHOU_LAYER_TARGETS)
  foreach(entry ${targets})
    string(REPLACE "\t" ";" entry "${entry}")
    list(GET entry 0 layer)
    list(GET entry 1 target)
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT links)
      set(links "")
    endif()
    string(REPLACE ";" "," links "${links}")
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY")
      set(path "$<TARGET_FILE:${target}>")
    else()
      set(path "-")
    endif()
    list(APPEND lines "target\t${layer}\t${target}\t${path}\t${links}")
  endforeach()
  string(REPLACE ";" "\n" content "${lines}")
  file(GENERATE OUTPUT ${output} CONTENT "${content}\n")
endfunction()
