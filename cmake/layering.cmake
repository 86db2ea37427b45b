# The layers of the sources, and the libraries they build into.
#
# The folder is the layer. Each folder of src/ in LANZHOU_FOLDERS is one layer, from the
# bottom up; a file may include headers of its own folder and of the folders before it, never
# of one after it. Folders outside gui/ and app/ are core: they use Qt Core (and Qt Gui where
# images or fonts need it), never a widget, and the command modules of lanzhou-cli and the
# core tests link only them. gui/<feature> holds one page and its widgets; gui/common the
# widget helpers the pages share; app assembles the window.
#
#   core:  base  convert  tcp  http  history  script  json  cli
#   pages: gui/common  gui/convert  gui/tcp  gui/post  gui/script  gui/json  app
#
# The layering test (tests/layering) checks the sources against this order and the libraries
# and programs against their layer; this list is the one place the order is written.
set(LANZHOU_FOLDERS base convert tcp http history script json cli
  gui/common gui/convert gui/tcp gui/post gui/script gui/json app)

# The folder of the current source folder relative to src/ ("gui/post"), and whether it is
# core or page code. Sets folder, layer and library (lanzhou_gui_post) in the caller's scope.
function(lanzhou_folder_layer)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT rel IN_LIST LANZHOU_FOLDERS)
    message(FATAL_ERROR "src/${rel} has no place in LANZHOU_FOLDERS (cmake/layering.cmake)")
  endif()
  if(rel MATCHES "^(gui/|app$)")
    set(layer page PARENT_SCOPE)
  else()
    set(layer core PARENT_SCOPE)
  endif()
  string(REPLACE "/" "_" name ${rel})
  set(folder ${rel} PARENT_SCOPE)
  set(library lanzhou_${name} PARENT_SCOPE)
endfunction()

# Records every .cpp and .h file of the current source folder with its layer for the layering
# test. Sets sources, the .cpp files, in the caller's scope.
function(lanzhou_folder_sources)
  lanzhou_folder_layer()
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(result)
  foreach(file ${files})
    set_property(GLOBAL APPEND PROPERTY LANZHOU_LAYER_FILES "file\t${layer}\t${folder}\t${file}")
    if(file MATCHES "\\.cpp$")
      list(APPEND result ${file})
    endif()
  endforeach()
  set(sources ${result} PARENT_SCOPE)
endfunction()

# Records a library or program as belonging to a layer (core or page), so that the layering
# test can check what it links and, for a program or module, what it loads.
function(lanzhou_layer_target target layer)
  set_property(GLOBAL APPEND PROPERTY LANZHOU_LAYER_TARGETS "${layer}\t${target}")
endfunction()

# Builds the current folder into its library, lanzhou_<folder> with "/" written "_"
# (lanzhou_convert, lanzhou_gui_post). Files matching EXCLUDE (a regular expression) are left
# to the caller, which builds them into a library or program of its own.
function(lanzhou_folder_library)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "EXCLUDE" "")
  lanzhou_folder_sources()
  lanzhou_folder_layer()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_library(${library} STATIC ${sources})
  target_include_directories(${library} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  lanzhou_strict(${library})
  lanzhou_layer_target(${library} ${layer})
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
