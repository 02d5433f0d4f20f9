# The program sources each fuzz target is built from. The libFuzzer builds (fuzz/CMakeLists.txt)
# and the plain seed replays that `make test` runs (SeedReplay.cmake) both take them from here,
# so a source missing from a list fails the normal build as it would fail the fuzz build.

# The MIDI receive path: byte parser, packet reader and time-display decoder, the receive ring
# and its hand-over, and the debug-command filter.
set(ORSAN_FUZZ_MIDI_INPUT_SOURCES
  ${CMAKE_SOURCE_DIR}/src/Midi/MIDIByteStreamParser.cpp
  ${CMAKE_SOURCE_DIR}/src/Midi/HUITimeDisplayDecoder.cpp
  ${CMAKE_SOURCE_DIR}/src/Midi/HUIPacketReader.cpp
  ${CMAKE_SOURCE_DIR}/src/Midi/MidiInputRing.cpp
  ${CMAKE_SOURCE_DIR}/src/Midi/MidiInputHandOver.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/OneShotScheduler.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/SystemErrorText.cpp
  ${CMAKE_SOURCE_DIR}/src/Diagnostics/DebugCommandStream.cpp
  ${CMAKE_SOURCE_DIR}/src/Diagnostics/OrsanDebugCommand.cpp)
set(ORSAN_FUZZ_MIDI_INPUT_LIBRARIES Qt6::Core)

# The direct JSON reader.
set(ORSAN_FUZZ_JSON_TEXT_READER_SOURCES
  ${CMAKE_SOURCE_DIR}/src/Platform/JSONTextReader.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/JSONValue.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/CanonicalText.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/JsonText.cpp)
set(ORSAN_FUZZ_JSON_TEXT_READER_LIBRARIES Qt6::Core nlohmann_json::nlohmann_json)

# The project file's reader and writer and the settings file, with everything they reach: every
# folder they reach and the whole of Platform, so that a new file there does not break these
# builds. The headers come along for the normal build, where these sources are compiled once as
# objects of their own that the core library holds (CMakeLists.txt).
set(project_file_folders Project Timeline Timecode Overlay Overlay/Styles Platform)
set(ORSAN_FUZZ_PROJECT_FILE_SOURCES)
set(ORSAN_FUZZ_PROJECT_FILE_HEADERS)
foreach(folder ${project_file_folders})
  file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  file(GLOB folder_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  list(APPEND ORSAN_FUZZ_PROJECT_FILE_SOURCES ${folder_sources})
  list(APPEND ORSAN_FUZZ_PROJECT_FILE_HEADERS ${folder_headers})
endforeach()
foreach(name
    Model/AppSettingsStore Model/DefaultWindowSize Import/ImportSchemeKind Media/MediaInfo
    Media/SecurityScopedVideoStore Navigator/PictureNavigatorSnap Playback/PictureAdjustments
    Playback/VideoAudioSettings Waveform/WaveformModels)
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/${name}.cpp)
    list(APPEND ORSAN_FUZZ_PROJECT_FILE_SOURCES ${CMAKE_SOURCE_DIR}/src/${name}.cpp)
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/${name}.h)
    list(APPEND ORSAN_FUZZ_PROJECT_FILE_HEADERS ${CMAKE_SOURCE_DIR}/src/${name}.h)
  endif()
endforeach()
set(ORSAN_FUZZ_PROJECT_FILE_LIBRARIES Qt6::Core Qt6::Gui Qt6::Concurrent Qt6::DBus Qt6::Network
  PkgConfig::FFMPEG PkgConfig::RTMIDI PkgConfig::FFTW3F PkgConfig::PLIST PkgConfig::FONTCONFIG
  PkgConfig::HEIF PkgConfig::ICU nlohmann_json::nlohmann_json Threads::Threads)

# The edit list reader of movie files, and the arithmetic that places their edits.
set(ORSAN_FUZZ_MOVIE_EDIT_LISTS_SOURCES
  ${CMAKE_SOURCE_DIR}/src/Platform/Movie/MovieEditLists.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/Movie/MovieTimeline.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/MediaTime.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/RegularFile.cpp
  ${CMAKE_SOURCE_DIR}/src/Platform/AppLanguage.cpp)
set(ORSAN_FUZZ_MOVIE_EDIT_LISTS_LIBRARIES Qt6::Core PkgConfig::FFMPEG)
