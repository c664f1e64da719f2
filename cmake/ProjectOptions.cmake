# Warnings for every target of our own; Qt's headers come in as system headers.
function(qelmar_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  target_compile_definitions(${target} PRIVATE
    QT_DISABLE_DEPRECATED_UP_TO=0x060000)
endfunction()

# Line tables are all a backtrace or a sanitizer report needs; full debug
# information doubled the compile and link times of the test programs.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_DEBUG "-g1")

include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld QELMAR_HAVE_LLD)
if(QELMAR_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# A library of one source folder. Shared, so that the module and the two
# hundred test programs link against it rather than copy it: a test
# program's link took five seconds with the static archives. The module
# library and every program find them through the build tree's run path.
function(qelmar_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  qelmar_target_defaults(${target})
  qelmar_precompile(${target})
  qelmar_unity(${target})
endfunction()

# Sixteen sources compiled as one: the headers, the precompiled header's
# load and the inline code are paid once, a fifth of the compile time of
# the sources one by one. Names private to a source must therefore be
# unique within its folder; a source that opens a namespace for the whole
# file (`using namespace` at the left margin) is compiled alone, since the
# directive would reach its batch mates. QELMAR_UNITY=OFF compiles every
# source alone.
option(QELMAR_UNITY "Compile each library's sources in batches" ON)
function(qelmar_unity target)
  if(NOT QELMAR_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$")
      file(STRINGS ${source} directives REGEX "^using namespace ")
      if(directives)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# Two precompiled headers serve every library: one for the engine folders
# (Qt Core) and one for those that reach Qt Widgets. One per library cost
# fifteen seconds each.
foreach(kind IN ITEMS core widgets)
  add_library(qelmar_pch_${kind} STATIC ${PROJECT_SOURCE_DIR}/cmake/pchhost.cpp)
  qelmar_target_defaults(qelmar_pch_${kind})
  target_precompile_headers(qelmar_pch_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)
endforeach()
target_link_libraries(qelmar_pch_core PRIVATE Qt6::Core)
target_link_libraries(qelmar_pch_widgets PRIVATE Qt6::Widgets)

# True in `out` when `target` links Qt Widgets, directly or through a library.
function(qelmar_links_widgets out target)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(lib STREQUAL "Qt6::Widgets")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(TARGET ${lib} AND lib MATCHES "^qelmar_")
      qelmar_links_widgets(found ${lib})
      if(found)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(qelmar_precompile target)
  qelmar_links_widgets(widgets ${target})
  if(widgets)
    target_precompile_headers(${target} REUSE_FROM qelmar_pch_widgets)
  else()
    target_precompile_headers(${target} REUSE_FROM qelmar_pch_core)
  endif()
endfunction()

# The test programs share one precompiled header; their own
# code needs no optimisation, which halves its compile time.
function(qelmar_test_compile_options target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# A Qt Test program. DB tests run once per engine: "<name>.sqlite" and
# "<name>.pg" (the PostgreSQL run skips itself when no test server is set).
function(qelmar_add_test name)
  cmake_parse_arguments(ARG "DATABASE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test qelmar_testsupport ${ARG_LIBS})
  qelmar_target_defaults(${name})
  qelmar_test_compile_options(${name})
  target_precompile_headers(${name} REUSE_FROM qelmar_testpch)
  # A test's only meta-object code is its own source's, which it includes
  # as "<name>.moc": one moc run makes it. The automatic moc step cost four
  # seconds a program (a compiler run for its macros, a scan of every
  # header) and compiled an empty file besides.
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(stem ${source} NAME_WE)
    if(stem STREQUAL name)
      qt6_generate_moc(${source} ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc/${name}.moc TARGET ${name})
      target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc/${name}.moc)
      target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
    endif()
  endforeach()
  if(ARG_DATABASE)
    add_test(NAME ${name}.sqlite COMMAND ${name})
    set_tests_properties(${name}.sqlite PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QELMAR_TEST_ENGINE=sqlite")
    add_test(NAME ${name}.pg COMMAND ${name})
    set_tests_properties(${name}.pg PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QELMAR_TEST_ENGINE=pg"
      SKIP_RETURN_CODE 77)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# Every tst_*.cpp of a test folder is one test program linked with `libs`;
# tst_db_*.cpp touch the database and run once per engine.
function(qelmar_add_test_folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME_WE)
    if(name MATCHES "^tst_db_")
      qelmar_add_test(${name} DATABASE SOURCES ${source} LIBS ${ARG_LIBS})
    else()
      qelmar_add_test(${name} SOURCES ${source} LIBS ${ARG_LIBS})
    endif()
  endforeach()
endfunction()
