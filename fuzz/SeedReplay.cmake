# Every fuzz target, built with the project's own compiler as a plain program that replays its
# seed corpus through a small main of ours instead of libFuzzer's, and run by CTest: a change
# that breaks a target, or a seed that finds a fault, fails `make test`. The libFuzzer builds
# themselves are fuzz/CMakeLists.txt.
function(orsan_fuzz_seed_replay name source)
  set(target ${name}_seed_replay)
  add_executable(${target} ${CMAKE_SOURCE_DIR}/fuzz/${source}
    ${CMAKE_SOURCE_DIR}/fuzz/SeedReplayMain.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE orsan_core)
  set(corpora)
  foreach(corpus ${ARGN})
    list(APPEND corpora ${CMAKE_SOURCE_DIR}/fuzz/corpus/${corpus})
  endforeach()
  add_test(NAME FuzzSeedReplay.${name} COMMAND ${target} ${corpora})
endfunction()

orsan_fuzz_seed_replay(midi_input MidiInputFuzzer.cpp midi_input)
orsan_fuzz_seed_replay(project_reader ProjectReaderFuzzer.cpp project_reader)
orsan_fuzz_seed_replay(json_text_reader JSONTextReaderFuzzer.cpp json_text_reader project_reader)
orsan_fuzz_seed_replay(project_round_trip ProjectRoundTripFuzzer.cpp project_round_trip
  project_reader)
orsan_fuzz_seed_replay(settings_file SettingsFileFuzzer.cpp settings_file)
