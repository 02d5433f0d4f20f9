# Read by CTest after the discovered tests of every test program: the tests that judge the test
# movies require the fixture that makes them all first, and every other test starts at once
# instead of waiting minutes for movies it never opens. Set before including this file:
#   ORSAN_TESTS_DIR      the tests' source folder
#   ORSAN_TEST_PROGRAMS  the test programs, "test_<folder>" each
# and, from the discovery of each program, <program>_TESTS and <program>_SERIAL_TESTS.
#
# A test judges the movies when its file names TestMovies (the maker and reader of the movies) or
# includes a header of the tests that does, however deeply; then every test of every suite that
# file defines requires them. Read from the sources each time CTest starts, so that a test that
# comes to use a movie requires them without a new configure.

cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# The tests' headers that bring the movies: those that name TestMovies, or whose functions do
# where they are defined (the file of the same name beside them).
function(read_with_definitions header out)
  file(READ "${header}" text)
  string(REGEX REPLACE "\\.h$" ".cpp" definitions "${header}")
  if(EXISTS "${definitions}")
    file(READ "${definitions}" defined)
    string(APPEND text "${defined}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE headers "${ORSAN_TESTS_DIR}/*.h")
set(movie_headers "")
set(unread_headers "")
foreach(header IN LISTS headers)
  read_with_definitions("${header}" text)
  if(text MATCHES "TestMovies")
    get_filename_component(name "${header}" NAME)
    list(APPEND movie_headers "${name}")
  else()
    list(APPEND unread_headers "${header}")
  endif()
endforeach()

# A regular expression that finds an include of any header in `names`.
function(include_pattern names out)
  list(JOIN names "|" alternatives)
  string(REPLACE "." "\\." alternatives "${alternatives}")
  set(${out} "#include \"([^\"]*/)?(${alternatives})\"" PARENT_SCOPE)
endfunction()

# Headers that include one of those, until no more come.
set(found TRUE)
while(found)
  set(found FALSE)
  include_pattern("${movie_headers}" pattern)
  set(still_unread "")
  foreach(header IN LISTS unread_headers)
    read_with_definitions("${header}" text)
    if(text MATCHES "${pattern}")
      get_filename_component(name "${header}" NAME)
      list(APPEND movie_headers "${name}")
      set(found TRUE)
    else()
      list(APPEND still_unread "${header}")
    endif()
  endforeach()
  set(unread_headers "${still_unread}")
endwhile()
include_pattern("${movie_headers}" movie_include)

foreach(program IN LISTS ORSAN_TEST_PROGRAMS)
  string(REGEX REPLACE "^test_" "" folder "${program}")
  file(GLOB_RECURSE sources "${ORSAN_TESTS_DIR}/${folder}/*.cpp")
  set(movie_suites "")
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    if(text MATCHES "TestMovies" OR text MATCHES "${movie_include}")
      string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([ \t\r\n]*[A-Za-z0-9_]+"
                   definitions "${text}")
      foreach(definition IN LISTS definitions)
        string(REGEX REPLACE ".*\\([ \t\r\n]*" "" suite "${definition}")
        list(APPEND movie_suites "${suite}")
      endforeach()
    endif()
  endforeach()
  # "Suite.Test", "Instantiation/Suite.Test/row", "Suite.Test<Type>".
  foreach(test IN LISTS ${program}_TESTS ${program}_SERIAL_TESTS)
    string(REGEX REPLACE "^([A-Za-z0-9_]+/)?([A-Za-z0-9_]+)\\..*" "\\2" suite "${test}")
    if(suite IN_LIST movie_suites)
      set_tests_properties("${test}" PROPERTIES FIXTURES_REQUIRED TestMovies)
    endif()
  endforeach()
endforeach()

cmake_policy(POP)
