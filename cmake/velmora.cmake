# Shared build helpers: warnings, the JSON and test dependencies,
# velmora_add_test(), which every tests/<area>/CMakeLists.txt uses, and
# velmora_test_paths() for the paths a test program needs.

function(velmora_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
    if(VELMORA_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor -Wconversion-null)
    if(VELMORA_STRICT_CONVERSION)
      target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
    endif()
    if(VELMORA_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()

# A library of one area: velmora_library(NAME SOURCES ... DEPS ...)
function(velmora_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  velmora_warnings(${name})
endfunction()

macro(velmora_find_test_deps)
  find_package(Threads REQUIRED)

  # nlohmann/json is header-only. The cross build cannot search the host's
  # /usr/include (it would pick up Linux headers), so it gets a folder that
  # holds only a link to the json headers.
  add_library(velmora_json INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    set(_json_inc ${CMAKE_BINARY_DIR}/host-headers)
    file(MAKE_DIRECTORY ${_json_inc})
    if(NOT EXISTS ${_json_inc}/nlohmann)
      file(CREATE_LINK /usr/include/nlohmann ${_json_inc}/nlohmann SYMBOLIC)
    endif()
    target_include_directories(velmora_json SYSTEM INTERFACE ${_json_inc})
  else()
    find_package(nlohmann_json 3.10 REQUIRED)
    target_link_libraries(velmora_json INTERFACE nlohmann_json::nlohmann_json)
  endif()

  # xxhash, header-only (XXH_INLINE_ALL), so the cross build compiles it too;
  # like the json headers it gets a folder holding only a link to the header.
  add_library(velmora_xxhash INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    set(_xxh_inc ${CMAKE_BINARY_DIR}/host-headers-xxhash)
    file(MAKE_DIRECTORY ${_xxh_inc})
    if(NOT EXISTS ${_xxh_inc}/xxhash.h)
      file(CREATE_LINK /usr/include/xxhash.h ${_xxh_inc}/xxhash.h SYMBOLIC)
    endif()
    target_include_directories(velmora_xxhash SYSTEM INTERFACE ${_xxh_inc})
  else()
    find_path(VELMORA_XXHASH_INCLUDE xxhash.h REQUIRED)
    target_include_directories(velmora_xxhash SYSTEM INTERFACE ${VELMORA_XXHASH_INCLUDE})
  endif()

  # GoogleTest: the host's packaged build natively, built from Debian's
  # sources for the cross build.
  if(CMAKE_CROSSCOMPILING)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  else()
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
endmacro()

# In CI the test files of one program compile in batches, one generated
# source per batch that includes them: what the test objects cost is mostly
# the same inline code of GoogleTest, the standard library and Qt emitted again
# in every object, and a batch emits it once (less than half the compile
# time). So helpers in a test file's anonymous namespace need names of their
# own within the program. The batches include the files by their path below
# tests/, never an absolute one, so that they compile the same in every clone
# and a shared compiler cache serves them (CMake's UNITY_BUILD would not).
option(VELMORA_UNITY_TESTS "Compile each test program's files in batches" OFF)
set(VELMORA_UNITY_BATCH 8 CACHE STRING "Test files per batch (0: all of a program)")

function(velmora_unity_sources target)
  set(_cpps "")
  foreach(src ${ARGN})
    get_filename_component(_abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${_abs})
    if(_abs MATCHES "\\.cpp$" AND NOT _rel MATCHES "^\\.\\.")
      list(APPEND _cpps ${_abs})
    endif()
  endforeach()
  list(LENGTH _cpps _count)
  if(_count LESS 2)
    return()
  endif()
  list(GET _cpps -1 _last)
  set(_k 0)
  set(_n 0)
  set(_body "")
  foreach(_abs ${_cpps})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/tests ${_abs})
    string(APPEND _body "#include \"${_rel}\"\n")
    math(EXPR _n "${_n} + 1")
    if(_n EQUAL VELMORA_UNITY_BATCH OR _abs STREQUAL _last)
      set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_batch_${_k}.cpp)
      # Written only when it changes, so a new configure rebuilds nothing.
      file(CONFIGURE OUTPUT ${_out}
           CONTENT "// Generated: test files of ${target} compiled as one unit.\n${_body}" @ONLY)
      target_sources(${target} PRIVATE ${_out})
      math(EXPR _k "${_k} + 1")
      set(_n 0)
      set(_body "")
    endif()
  endforeach()
  set_source_files_properties(${_cpps} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# velmora_add_test(NAME SOURCES ... LIBS ... [QT])
# One executable per test file group. Native builds register every test case
# with CTest; the cross build registers the executable once and CTest runs it
# under Wine through CMAKE_CROSSCOMPILING_EMULATOR.
function(velmora_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT ARG_QT)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  velmora_warnings(${name})
  if(VELMORA_UNITY_TESTS)
    velmora_unity_sources(${name} ${ARG_SOURCES})
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()

# velmora_test_paths(TARGET NAME VALUE [NAME VALUE ...])
# Gives a test program paths of tests/common/test_paths.h (velmora::test::paths::NAME),
# generator expressions allowed, in one generated source. Paths as compile
# definitions would make every object differ per checkout and build folder and
# defeat the shared compiler cache between clones.
function(velmora_test_paths target)
  set(_body "// Generated by velmora_test_paths() for ${target}.\n")
  string(APPEND _body "#include \"common/test_paths.h\"\n\nnamespace velmora::test::paths {\n")
  set(_args ${ARGN})
  list(LENGTH _args _n)
  math(EXPR _odd "${_n} % 2")
  if(_n EQUAL 0 OR _odd)
    message(FATAL_ERROR "velmora_test_paths(${target}): expects NAME VALUE pairs")
  endif()
  while(_args)
    list(POP_FRONT _args _name _value)
    string(REPLACE "\\" "\\\\" _value "${_value}")
    string(REPLACE "\"" "\\\"" _value "${_value}")
    string(APPEND _body "const char* const ${_name} = \"${_value}\";\n")
  endwhile()
  string(APPEND _body "}  // namespace velmora::test::paths\n")
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${_out} CONTENT "${_body}")
  target_sources(${target} PRIVATE ${_out})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()
