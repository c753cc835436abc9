# A build that checks for updates offers every feed entry whose build number is above its own.
# Without a build number of its own it would offer its own release as new at every check, so
# a build with a real feed key must be given one.
function(vellomar_check_update_build_number public_key build_number)
  if(public_key STREQUAL "" OR public_key STREQUAL "REPLACE_WITH_FEED_PUBLIC_KEY")
    return()
  endif()
  if(NOT build_number MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR
      "VELLOMAR_UPDATE_PUBLIC_KEY is set, so this build checks for updates, but VELLOMAR_BUILD_NUMBER "
      "is \"${build_number}\": set it to this build's number (a positive integer, compared "
      "with the feed's build numbers), or leave the key unset for a build without update checks.")
  endif()
endfunction()

# Run as a script (cmake -DPUBLIC_KEY=… -DBUILD_NUMBER=… -P BuildNumberCheck.cmake) by the tests.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vellomar_check_update_build_number("${PUBLIC_KEY}" "${BUILD_NUMBER}")
endif()
