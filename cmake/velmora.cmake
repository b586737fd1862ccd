# Shared build helpers: warnings, the JSON and test dependencies, and
# velmora_add_test(), which every tests/<area>/CMakeLists.txt uses.

function(velmora_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
    if(VELMORA_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                             -Wnon-virtual-dtor -Wconversion-null)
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
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
