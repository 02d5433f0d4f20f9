# Fails, naming file and line, on every `#include "…"` under src/ that goes against the
# direction of the folders: a folder may include itself and the folders listed for it, and
# nothing else. Run by CTest:
#   cmake -DSOURCE_DIR=<a tree with src/> -P tests/IncludeDirections.cmake
# A subfolder (src/Platform/Movie, src/Overlay/Styles) belongs to its top folder, except the rooms
# of src/UI (src/UI/Kit, src/UI/MainWindow, …), which are folders of their own here; the files
# directly in src/UI form the folder UI.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set: the folder that holds src/")
endif()

# From the bottom up. A folder may only list folders that stand above it here, so no two
# folders can ever include each other. The README's layout table says the same in words.
set(folders
  Platform Timecode Diagnostics Overlay Media Timeline Waveform Navigator Midi Playback Project
  Import Help Model UI/Kit UI/SlotParts UI/Help UI/WaveformBand UI/Navigator UI/PictureArea
  UI/Settings UI/About UI/SlotList UI/ImportPlanner UI/MainWindow UI App)

set(Platform_may_include)
set(Timecode_may_include Platform)
set(Diagnostics_may_include Platform)
set(Overlay_may_include Platform)
set(Media_may_include Platform Timecode)
set(Timeline_may_include Platform Timecode Media)
# The analysis finds a movie's audio tracks through the movie asset; the feature controller
# places the analyses from the resolved timeline and its slots.
set(Waveform_may_include Platform Timecode Media Timeline)
# The navigator lays slots out from the resolved timeline and follows the visual playhead clock.
set(Navigator_may_include Platform Timecode Waveform Media Timeline)
set(Midi_may_include Platform Timecode Diagnostics)
set(Playback_may_include Platform Timecode Diagnostics Waveform Timeline)
set(Project_may_include Platform Timecode Overlay Waveform Navigator Media Timeline Playback)
set(Import_may_include Platform Timecode Media Timeline Playback)
set(Help_may_include Platform)
# The model sits above every subsystem, the windows above the model, the entry on top.
set(Model_may_include
  Platform Timecode Diagnostics Overlay Waveform Navigator Media Timeline Midi Playback Project
  Import Help)
# The windows' rooms. The kit is the shared widgets and helpers, which know nothing of the model;
# the slot parts are what the slot list and the import planner share.
set(UI/Kit_may_include Platform Timecode)
set(UI/SlotParts_may_include Platform Timecode UI/Kit)
set(UI/Help_may_include Platform Help UI/Kit)
# The waveform band draws what the waveform folder analyses and knows nothing of the model.
set(UI/WaveformBand_may_include Platform Diagnostics Waveform UI/Kit)
set(ui_over_model ${Model_may_include} Model UI/Kit)
set(UI/Navigator_may_include ${ui_over_model})
set(UI/PictureArea_may_include ${ui_over_model})
set(UI/Settings_may_include ${ui_over_model})
set(UI/About_may_include ${ui_over_model})
set(UI/SlotList_may_include ${ui_over_model} UI/SlotParts)
set(UI/ImportPlanner_may_include ${ui_over_model} UI/SlotParts UI/Navigator)
set(UI/MainWindow_may_include
  ${ui_over_model} UI/WaveformBand UI/PictureArea UI/Navigator UI/SlotList UI/Settings)
# The application object assembles every window.
set(UI_may_include
  ${ui_over_model} UI/SlotParts UI/Help UI/WaveformBand UI/Navigator UI/PictureArea UI/Settings
  UI/About UI/SlotList UI/ImportPlanner UI/MainWindow)
set(App_may_include ${UI_may_include} UI)

# Single headers a folder may include although their folder stands above it. The unnamed
# project's session is built from the stored settings, so the project folder reads the
# settings store, and only it, of the model. The store's header only declares the import
# planner's scheme kind, so that reading it brings in nothing of the import folder.
set(Project_may_also_include Model/AppSettingsStore.h)

# A room of the windows includes the services it drives, not the whole model: only the
# application object, which makes the model and hands each room its services, sees
# Model/AppModel.h.
set(whole_model_header Model/AppModel.h)
set(whole_model_seen_by src/UI/OrsanApp.h src/UI/OrsanApp.cpp)

set(problems "")

# The table itself: every folder it names stands lower than the folder that names it.
set(below "")
foreach(folder IN LISTS folders)
  foreach(allowed IN LISTS ${folder}_may_include)
    if(NOT allowed IN_LIST below)
      string(APPEND problems
        "\n  the table: ${folder} may include ${allowed}, which does not stand below it")
    endif()
  endforeach()
  list(APPEND below ${folder})
endforeach()

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.cpp")
list(SORT sources)
if(NOT sources)
  message(FATAL_ERROR "no sources under ${SOURCE_DIR}/src")
endif()

set(include_pattern "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")

foreach(source IN LISTS sources)
  if(NOT source MATCHES "^src/([^/]+)/")
    string(APPEND problems "\n  ${source}: a source file belongs in a folder of src/")
    continue()
  endif()
  set(folder "${CMAKE_MATCH_1}")
  if(source MATCHES "^src/UI/([^/]+)/")
    set(folder "UI/${CMAKE_MATCH_1}")
  endif()
  if(NOT folder IN_LIST folders)
    string(APPEND problems
      "\n  ${source}: src/${folder} has no place in the table of tests/IncludeDirections.cmake")
    continue()
  endif()

  file(STRINGS "${SOURCE_DIR}/${source}" include_lines REGEX "${include_pattern}")
  set(content "")
  foreach(include_line IN LISTS include_lines)
    string(REGEX MATCH "${include_pattern}" _ "${include_line}")
    set(included "${CMAKE_MATCH_1}")
    if(NOT included MATCHES "/")
      # Beside the including file.
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" included_folder "${included}")
    if(included MATCHES "^UI/([^/]+)/")
      set(included_folder "UI/${CMAKE_MATCH_1}")
    endif()
    set(whole_model_refused FALSE)
    if(included STREQUAL whole_model_header AND source MATCHES "^src/UI/"
       AND NOT source IN_LIST whole_model_seen_by)
      set(whole_model_refused TRUE)
    elseif(included_folder STREQUAL folder OR included_folder IN_LIST ${folder}_may_include
       OR included IN_LIST ${folder}_may_also_include)
      continue()
    endif()

    # Only a refused include needs its line number.
    if(content STREQUAL "")
      file(READ "${SOURCE_DIR}/${source}" content)
    endif()
    string(FIND "${content}" "${include_line}" offset)
    string(SUBSTRING "${content}" 0 ${offset} before)
    string(REGEX MATCHALL "\n" line_breaks "${before}")
    list(LENGTH line_breaks line_number)
    math(EXPR line_number "${line_number} + 1")
    if(whole_model_refused)
      string(APPEND problems "\n  ${source}:${line_number}: ${folder} may not include "
        "${included}; a room of the windows includes the service it drives")
    elseif(included_folder IN_LIST folders)
      list(JOIN ${folder}_may_include ", " allowed_text)
      if(allowed_text STREQUAL "")
        set(allowed_text "no other folder")
      endif()
      string(APPEND problems "\n  ${source}:${line_number}: ${folder} may not include "
        "${included}; it may include ${allowed_text}")
    else()
      string(APPEND problems "\n  ${source}:${line_number}: ${included} is in no folder of src/")
    endif()
  endforeach()
endforeach()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "includes against the direction of the folders:${problems}")
endif()
list(LENGTH sources source_count)
message(STATUS "includes of ${source_count} files keep the direction of the folders")
