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
  # Checked code runs two to three times slower.
  set(VELLOMAR_TEST_TIMEOUT 300)
else()
  set(VELLOMAR_TEST_TIMEOUT 120)
endif()
target_compile_definitions(vellomar_common INTERFACE
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
target_include_directories(vellomar_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

# vellomar_add_library(<name> SOURCES ... [DEPS ...])
function(vellomar_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC vellomar_common ${ARG_DEPS})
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
