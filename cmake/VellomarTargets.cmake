# Shared compile settings and small helpers so each folder's CMakeLists.txt
# only names its sources and dependencies.

add_library(vellomar_common INTERFACE)
target_compile_features(vellomar_common INTERFACE cxx_std_20)
target_compile_options(vellomar_common INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(VELLOMAR_WERROR)
  target_compile_options(vellomar_common INTERFACE -Werror)
endif()

# lld links the test programs, each holding most of the libraries, several times faster than
# the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VELLOMAR_HAVE_LLD)
if(VELLOMAR_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The sanitizers apply to every target, the tests' helpers included, so a fault in a helper
# is caught too; undefined behaviour stops the program instead of scrolling by.
if(VELLOMAR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' checks confuse GCC's flow-based warnings (an array bound read into
  # QByteArray's empty buffer, for one), so these false alarms stay out of the sanitized
  # build; the plain build keeps them.
  target_compile_options(vellomar_common INTERFACE
    -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-maybe-uninitialized)
  # -O1, the level the sanitizers are made for, and line tables only (-g1), all their stack
  # traces need: together they take a third to a half less compile time than -O2 with full
  # debug information, which a cold build on two cores cannot spare. The plain build keeps both.
  add_compile_options(-O1 -g1)
  # CTest starts every test in a process of its own, about 1,200 starts of programs holding
  # most of the libraries. Position-independent, the checked code needs some 1.5 million
  # relocations at every start; linked at a fixed address (the code stays -fPIC, as Qt asks)
  # it needs a hundredth of them, and a start costs about a third less.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  # Checked code runs two to three times slower.
  set(VELLOMAR_TEST_TIMEOUT 300)
else()
  set(VELLOMAR_TEST_TIMEOUT 120)
endif()
target_compile_definitions(vellomar_common INTERFACE
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
target_include_directories(vellomar_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

# A cold build of the whole tree (the sanitized build CI runs, on two cores) spends most of its
# time reading the same headers and compiling the same inline code once per file. Unity builds
# compile each folder's files in batches; precompiled headers (below) read the shared headers
# once. Incremental builds keep one object per file. Files whose private helpers share a name
# with a neighbour's opt out with SKIP_UNITY_BUILD_INCLUSION in their folder.
option(VELLOMAR_UNITY_BUILD "Compile each target's sources in batches" ${VELLOMAR_SANITIZE})
if(VELLOMAR_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  # A file compiled inside a batch counts as a header to GCC, so a test deriving from a fixture
  # in an anonymous namespace would be flagged; in a batch that is no fault.
  add_compile_options(-Wno-subobject-linkage)
endif()
# Nothing generated in one library is read by another's moc or compiler, so a library's
# sources need not wait for the libraries it links; on two cores this keeps both busy.
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

# Precompiled headers: most of a translation unit's compile time here is spent reading the
# same Qt, standard library, JSON and test framework headers again. Four shared headers are
# compiled once and every target reuses the one that matches what it links, so no header
# becomes visible to a target that does not link its library (engines never see Widgets).
# On by default where the whole tree is built cold (the sanitized build CI runs); the plain
# build keeps the compiler cache's per-file hits instead.
option(VELLOMAR_PRECOMPILED_HEADERS "Reuse shared precompiled headers in every target" ${VELLOMAR_SANITIZE})

set(VELLOMAR_PCH_CORE
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <limits>
  <map> <memory> <optional> <string> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QFuture> <QHash>
  <QList> <QMutex> <QObject> <QPointer> <QSet> <QString> <QStringList> <QThread> <QThreadPool>
  <QTimer> <QUuid>
  <nlohmann/json.hpp>)
set(VELLOMAR_PCH_WIDGETS
  <QApplication> <QCheckBox> <QColor> <QFrame> <QHBoxLayout> <QImage> <QLabel> <QMenu>
  <QMessageBox> <QPainter> <QProgressBar> <QPushButton> <QScrollArea> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(VELLOMAR_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# Donor targets: each compiles its header once with the flags its users share.
function(_vellomar_add_pch_donor name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/${name}.cpp CONTENT "// The donor of a precompiled header.\n")
  add_library(${name} STATIC ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE vellomar_common ${ARG_DEPS})
  list(TRANSFORM ARG_HEADERS PREPEND "$<$<COMPILE_LANGUAGE:CXX>:" OUTPUT_VARIABLE headers)
  list(TRANSFORM headers APPEND ">")
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

if(VELLOMAR_PRECOMPILED_HEADERS)
  _vellomar_add_pch_donor(vellomar_pch_core HEADERS ${VELLOMAR_PCH_CORE}
    DEPS Qt6::Core nlohmann_json::nlohmann_json)
  _vellomar_add_pch_donor(vellomar_pch_widgets HEADERS ${VELLOMAR_PCH_CORE} ${VELLOMAR_PCH_WIDGETS}
    DEPS Qt6::Widgets nlohmann_json::nlohmann_json)
endif()

# True when a target linking <deps> links Widgets, directly or through a library of ours.
function(_vellomar_links_widgets out)
  set(result FALSE)
  foreach(dep IN LISTS ARGN)
    if(dep MATCHES "^Qt6::(Widgets|MultimediaWidgets|SvgWidgets)$" OR dep MATCHES "^vellomar_test_main_widgets$")
      set(result TRUE)
    elseif(TARGET ${dep})
      get_target_property(widgets ${dep} VELLOMAR_LINKS_WIDGETS)
      if(widgets)
        set(result TRUE)
      endif()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Marks <name> for its dependents and gives it the shared precompiled header that fits.
function(_vellomar_use_pch name test)
  _vellomar_links_widgets(widgets ${ARGN})
  set_target_properties(${name} PROPERTIES VELLOMAR_LINKS_WIDGETS ${widgets})
  if(NOT VELLOMAR_PRECOMPILED_HEADERS)
    return()
  endif()
  set(donor vellomar_pch)
  if(test)
    string(APPEND donor _test)
  endif()
  if(widgets)
    string(APPEND donor _widgets)
  else()
    string(APPEND donor _core)
  endif()
  # The test donors need GoogleTest, which is found after this file is read.
  if(NOT TARGET ${donor})
    set(qt Qt6::Core)
    set(headers ${VELLOMAR_PCH_CORE})
    if(widgets)
      set(qt Qt6::Widgets)
      list(APPEND headers ${VELLOMAR_PCH_WIDGETS})
    endif()
    _vellomar_add_pch_donor(${donor} HEADERS ${headers} ${VELLOMAR_PCH_TEST}
      DEPS ${qt} nlohmann_json::nlohmann_json GTest::gmock)
  endif()
  target_precompile_headers(${name} REUSE_FROM ${donor})
endfunction()

# vellomar_add_library(<name> SOURCES ... [DEPS ...])
function(vellomar_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC vellomar_common ${ARG_DEPS})
  _vellomar_use_pch(${name} FALSE ${ARG_DEPS})
endfunction()

# A test executable linked with the shared test main (the Widgets one with WIDGETS), which
# isolates HOME and the XDG folders.
function(vellomar_add_test_executable name widgets)
  add_executable(${name} ${ARGN})
  if(widgets)
    target_link_libraries(${name} PRIVATE vellomar_test_main_widgets)
  else()
    target_link_libraries(${name} PRIVATE vellomar_test_main)
  endif()
  target_link_libraries(${name} PRIVATE vellomar_common GTest::gtest Qt6::Test)
endfunction()

# vellomar_add_test(<name> SOURCES ... [DEPS ...] [WIDGETS] [SERIAL])
# SERIAL: its tests run alone, for tests whose timing a busy machine could upset (a real
# display, media playback, timers).
function(vellomar_add_test name)
  cmake_parse_arguments(ARG "WIDGETS;SERIAL" "" "SOURCES;DEPS" ${ARGN})
  vellomar_add_test_executable(${name} "${ARG_WIDGETS}" ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock)
  if(ARG_WIDGETS)
    list(APPEND ARG_DEPS Qt6::Widgets)
  endif()
  _vellomar_use_pch(${name} TRUE ${ARG_DEPS})
  set(properties TIMEOUT ${VELLOMAR_TEST_TIMEOUT})
  if(ARG_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# vellomar_add_bus_test(<name> TEST <ctest name> SOURCES ... [DEPS ...] [WIDGETS])
# A test binary that talks to D-Bus: the whole binary runs as one CTest test under
# dbus-run-session, on a private session bus, so no test reaches a developer's desktop.
find_program(VELLOMAR_DBUS_RUN_SESSION dbus-run-session)
function(vellomar_add_bus_test name)
  cmake_parse_arguments(ARG "WIDGETS" "TEST" "SOURCES;DEPS" ${ARGN})
  vellomar_add_test_executable(${name} "${ARG_WIDGETS}" ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::DBus)
  if(ARG_WIDGETS)
    list(APPEND ARG_DEPS Qt6::Widgets)
  endif()
  _vellomar_use_pch(${name} FALSE ${ARG_DEPS})
  if(VELLOMAR_DBUS_RUN_SESSION)
    add_test(NAME ${ARG_TEST} COMMAND ${VELLOMAR_DBUS_RUN_SESSION} -- $<TARGET_FILE:${name}>)
    set_tests_properties(${ARG_TEST} PROPERTIES TIMEOUT ${VELLOMAR_TEST_TIMEOUT})
  endif()
endfunction()

# vellomar_add_bench(<name> SOURCES ... [DEPS ...])
function(vellomar_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vellomar_common ${ARG_DEPS})
  # The header-only private home of tests/support, without the test libraries.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endfunction()
