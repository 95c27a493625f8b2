# Helpers shared by the subsystem folders.
#
# orvane_library(NAME <target> DIR <folder> [LIBS ...])
#   A static library from every .cpp under <folder> that is not a test or a benchmark.
# orvane_tests(NAME <target> DIR <folder> LIBS ... [LABELS ...] [EXCLUDE <regex>]
#              [ALSO_AS_USER <gtest filter>] [ONLY_AS_USER <gtest filter>] [SERIAL <gtest filter>])
#   One GoogleTest executable from every *_test.cpp under <folder>; each case is a ctest test.
#   Root passes every permission check, and scripts/test runs as root, so the cases that
#   depend on file modes are named here: those in ALSO_AS_USER get the label "modes" and run
#   again as an unprivileged user; those in ONLY_AS_USER (which root would defeat) get the
#   label "unprivileged" and run only as that user. Both filters are lists of positive
#   patterns separated by ":". Those cases carry that one label alone: this CMake's test
#   discovery writes a list-valued property as separate words, which loses every label.
#   The cases in SERIAL measure how the program holds up under a load they make themselves:
#   they run alone, so that other tests' load does not blur what they measure.

function(orvane_library)
  cmake_parse_arguments(ARG "" "NAME;DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|bench|main|fuzz)\\.cpp$")
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
  else()
    # A folder with no code yet still gives a target that others can link.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

function(orvane_tests)
  cmake_parse_arguments(ARG "" "NAME;DIR;EXCLUDE;INCLUDE;ALSO_AS_USER;ONLY_AS_USER;SERIAL" "LIBS;LABELS" ${ARGN})
  # The patterns see paths relative to DIR, so the folders above the checkout never match.
  file(GLOB_RECURSE sources RELATIVE ${ARG_DIR} CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(ARG_INCLUDE)
    list(FILTER sources INCLUDE REGEX "${ARG_INCLUDE}")
  endif()
  list(TRANSFORM sources PREPEND ${ARG_DIR}/)
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${ARG_NAME} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels ${ARG_LABELS})
  if(NOT labels)
    set(labels unit)
  endif()
  # Tests that start the application share one session bus, where the application is
  # unique by its id: they must not run at the same time.
  set(lock "")
  if("window" IN_LIST labels)
    set(lock RESOURCE_LOCK session_bus)
  endif()
  set(by_user "")
  foreach(filter ${ARG_ALSO_AS_USER} ${ARG_ONLY_AS_USER} ${ARG_SERIAL})
    string(APPEND by_user ":${filter}")
  endforeach()
  set(rest "")
  if(by_user)
    string(SUBSTRING "${by_user}" 1 -1 by_user)
    set(rest TEST_FILTER "-${by_user}")
  endif()
  gtest_discover_tests(${ARG_NAME} ${rest}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES LABELS "${labels}" TIMEOUT 600 ${lock})
  if(ARG_SERIAL)
    gtest_discover_tests(${ARG_NAME} TEST_FILTER "${ARG_SERIAL}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS "${labels}" TIMEOUT 600 RUN_SERIAL TRUE ${lock})
  endif()
  if(ARG_ALSO_AS_USER)
    set(also "${ARG_ALSO_AS_USER}")
    if(ARG_ONLY_AS_USER)
      string(APPEND also "-${ARG_ONLY_AS_USER}")
    endif()
    gtest_discover_tests(${ARG_NAME} TEST_FILTER "${also}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS modes TIMEOUT 600 ${lock})
  endif()
  if(ARG_ONLY_AS_USER)
    gtest_discover_tests(${ARG_NAME} TEST_FILTER "${ARG_ONLY_AS_USER}"
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 30
      PROPERTIES LABELS unprivileged TIMEOUT 600 ${lock})
  endif()
endfunction()

# orvane_bench(NAME <target> SOURCES ... LIBS ...)
#   A benchmark: a separate executable that prints its figures; never run by ctest.
function(orvane_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${ARG_NAME} PRIVATE
    ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# orvane_fuzzer(NAME <target> SOURCE <file> LIBS ...)
#   A libFuzzer target for a reader of outside input, built only in the fuzzing build (clang,
#   with the sanitizers in CMAKE_CXX_FLAGS; scripts/lib/fuzz.sh configures it). Every target
#   lands in <build>/fuzzers; its seed corpus, a fuzz_corpus folder beside its source, is
#   listed in scripts/lib/fuzz.sh.
option(ORVANE_FUZZ "Build the libFuzzer targets (clang, with sanitizers in CMAKE_CXX_FLAGS)" OFF)
function(orvane_fuzzer)
  cmake_parse_arguments(ARG "" "NAME;SOURCE" "LIBS" ${ARGN})
  if(NOT ORVANE_FUZZ)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCE})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${ARG_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()
