# tw_library(NAME [LIBS ...])
#   One library per source folder (static, or shared with TW_SHARED_LIBS), from every .cpp in the folder (and its
#   sub-folders named in SUBDIRS). Headers are included as "folder/name.h".
function(tw_library name)
  cmake_parse_arguments(TW "" "" "LIBS;SUBDIRS;SOURCES" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(sub IN LISTS TW_SUBDIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.c)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  list(APPEND sources ${TW_SOURCES})
  if(NOT sources)
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${TW_LIBS})
    return()
  endif()
  if(TW_SHARED_LIBS)
    add_library(${name} SHARED ${sources})
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${TW_LIBS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

# tw_tests(FOLDER LIBS ... [LABELS ...])
#   One test program per *_test.cpp under tests/FOLDER, each registered with CTest
#   (with the CTest labels given, e.g. e2e).
function(tw_tests folder)
  cmake_parse_arguments(TW "" "" "LIBS;LABELS" ${ARGN})
  string(REPLACE "/" "_" prefix ${folder})
  # Tests may sit in sub-folders that mirror their library's layers; helper
  # headers stay at the folder's top and are found from any of them.
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(target ${prefix}_${base})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${TW_LIBS} test_support test_main GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${TW_LABELS}"
    )
  endforeach()
endfunction()

# tw_lean_program(TARGET [HOT_TEXT linker-script])
#   What a program maps at start, kept small in optimized, uninstrumented builds: Crypto++ and OpenSSL from
#   their static archives (cmake/Dependencies.cmake), the sections nothing calls left out, the functions a run
#   calls together at the start of .text (HOT_TEXT, made by benchmarks/hot_text.py: a fault maps a page's
#   neighbours too, so scattered code is resident almost whole), and relative relocations packed into a bitmap
#   (the loader reads some kilobytes at start where it read a table of a MiB or more).
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" TW_LINKER_PACKS_RELATIVE_RELOCS)
function(tw_lean_program target)
  cmake_parse_arguments(TW "" "HOT_TEXT" "" ${ARGN})
  set_target_properties(${target} PROPERTIES TW_STATIC_CRYPTO ON)
  if(NOT TW_SANITIZE AND NOT TW_TSAN AND NOT TW_FUZZ)
    target_link_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-Wl,--gc-sections>")
    if(TW_HOT_TEXT)
      target_link_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-Wl,-T,${TW_HOT_TEXT}>")
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TW_HOT_TEXT})
    endif()
  endif()
  if(TW_LINKER_PACKS_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE "-Wl,-z,pack-relative-relocs")
  endif()
endfunction()
