# Read by CTest after the discovered tests are defined (see CMakeLists.txt).
set_tests_properties(QuarantineIntakeTest.ALongListEndedAroundItsManifestWritePartWayIsRepairedAtTheNextStart
  PROPERTIES TIMEOUT 900)
