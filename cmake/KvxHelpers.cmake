# kvx_library(<name> <folder> [RECURSE] [DEPS ...])
# Builds every .cpp file of a source folder into one static library: its
# subfolders too with RECURSE (a library grouped into subfolders), otherwise
# the folder alone (its subfolders being libraries of their own).
function(kvx_library name folder)
  cmake_parse_arguments(ARG "RECURSE" "" "DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  else()
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  endif()
  # The program's entry point is built into the executable, not a library.
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT _sources)
    # A folder that so far holds only headers.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kvx_test_folder(<folder> [RECURSE] LIBS ...)
# Every tests/<folder>/*_test.cpp (with RECURSE, those of its subfolders too,
# as for a library built with RECURSE) goes into one test program per label:
#   *_gui_test.cpp  - needs a display (label gui), runs with the toolkit started
#   *_it_test.cpp   - starts servers or other programs (label integration)
#   other *_test.cpp - plain unit tests (label unit)
function(kvx_test_folder folder)
  cmake_parse_arguments(ARG "RECURSE" "" "LIBS" ${ARGN})
  string(REPLACE "/" "_" _base ${folder})
  if(ARG_RECURSE)
    file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  else()
    file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  endif()
  set(_gui "")
  set(_it "")
  set(_unit "")
  foreach(f ${_all})
    if(f MATCHES "_gui_test\\.cpp$")
      list(APPEND _gui ${f})
    elseif(f MATCHES "_it_test\\.cpp$")
      list(APPEND _it ${f})
    else()
      list(APPEND _unit ${f})
    endif()
  endforeach()
  if(_unit)
    _kvx_test_exe(kvx_${_base}_tests unit "${_unit}" "${ARG_LIBS}" kvx_test_main)
  endif()
  if(_gui)
    _kvx_test_exe(kvx_${_base}_gui_tests gui "${_gui}" "${ARG_LIBS}" kvx_test_gui_main)
  endif()
  if(_it)
    _kvx_test_exe(kvx_${_base}_it_tests integration "${_it}" "${ARG_LIBS}" kvx_test_gui_main)
  endif()
endfunction()

function(_kvx_test_exe exe label sources libs main)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${libs} ${main})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${exe} PRIVATE
    KVX_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests"
    KVX_STAGE_DIR="${KVX_STAGE_DIR}")
  if(NOT label STREQUAL "unit")
    # Tests that need a display each get a private Xvfb server.
    set_target_properties(${exe} PROPERTIES
      CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/support/own-display)
  endif()
  set(_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  gtest_discover_tests(${exe}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} ENVIRONMENT "${_env}" TIMEOUT 300)
endfunction()

# kvx_managed_tests(<exe> <prefix> <gtest filter> [SIZE <WxH>])
# Registers the tests of a display test program that the filter names a
# second time, as <prefix>.<test>, each run on a private display with a window
# manager (openbox: windows get frames and can be maximised, as users have
# them) and a screen of the given size (1920x1080 unless given). The bare
# registrations of kvx_test_folder stay as they are.
function(kvx_managed_tests exe prefix filter)
  cmake_parse_arguments(ARG "" "SIZE" "" ${ARGN})
  set(_size 1920x1080)
  if(ARG_SIZE)
    set(_size ${ARG_SIZE})
  endif()
  # The discovery takes the program's emulator as it is when called: the
  # display script, started with the manager's settings.
  get_target_property(_bare ${exe} CROSSCOMPILING_EMULATOR)
  set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR
    "${CMAKE_COMMAND};-E;env;KVX_DISPLAY_WM=openbox;KVX_DISPLAY_SIZE=${_size};${_bare}")
  set(_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  gtest_discover_tests(${exe}
    TEST_PREFIX "${prefix}."
    TEST_FILTER "${filter}"
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS gui ENVIRONMENT "${_env}" TIMEOUT 300)
  set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR "${_bare}")
endfunction()
