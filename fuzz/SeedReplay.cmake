# Every fuzz target, built with the project's own compiler as a plain program that replays its
# seed corpus through a small main of ours instead of libFuzzer's, and run by CTest: a change
# that breaks a target, a source missing from its list (FuzzSources.cmake), or a seed that finds
# a fault or no longer reaches the code it is for, fails `make test`. The libFuzzer builds
# themselves are fuzz/CMakeLists.txt.
#   orsan_fuzz_seed_replay(<name> <target source> SOURCES <program sources or objects>…
#     LIBRARIES <libraries>… CORPORA <folders of fuzz/corpus>…)
function(orsan_fuzz_seed_replay name source)
  cmake_parse_arguments(PARSE_ARGV 2 replay "" "" "SOURCES;LIBRARIES;CORPORA")
  set(target ${name}_seed_replay)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/fuzz/${source}
    ${CMAKE_SOURCE_DIR}/fuzz/SeedReplayMain.cpp ${replay_SOURCES})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${replay_LIBRARIES})
  set(corpora)
  foreach(corpus ${replay_CORPORA})
    list(APPEND corpora ${CMAKE_SOURCE_DIR}/fuzz/corpus/${corpus})
  endforeach()
  add_test(NAME FuzzSeedReplay.${name} COMMAND ${target} ${corpora})
endfunction()

orsan_fuzz_seed_replay(midi_input MidiInputFuzzer.cpp
  SOURCES ${ORSAN_FUZZ_MIDI_INPUT_SOURCES}
  LIBRARIES ${ORSAN_FUZZ_MIDI_INPUT_LIBRARIES}
  CORPORA midi_input)
orsan_fuzz_seed_replay(movie_edit_lists MovieEditListsFuzzer.cpp
  SOURCES ${ORSAN_FUZZ_MOVIE_EDIT_LISTS_SOURCES}
  LIBRARIES ${ORSAN_FUZZ_MOVIE_EDIT_LISTS_LIBRARIES}
  CORPORA movie_edit_lists)
orsan_fuzz_seed_replay(json_text_reader JSONTextReaderFuzzer.cpp
  SOURCES ${ORSAN_FUZZ_JSON_TEXT_READER_SOURCES}
  LIBRARIES ${ORSAN_FUZZ_JSON_TEXT_READER_LIBRARIES}
  CORPORA json_text_reader project_reader)
# The project file's objects, compiled once for the core library (CMakeLists.txt).
foreach(replay project_reader project_round_trip settings_file)
  if(replay STREQUAL "project_reader")
    set(source ProjectReaderFuzzer.cpp)
    set(corpora project_reader)
  elseif(replay STREQUAL "project_round_trip")
    set(source ProjectRoundTripFuzzer.cpp)
    set(corpora project_round_trip project_reader)
  else()
    set(source SettingsFileFuzzer.cpp)
    set(corpora settings_file)
  endif()
  orsan_fuzz_seed_replay(${replay} ${source}
    LIBRARIES orsan_project_file_code
    CORPORA ${corpora})
endforeach()
