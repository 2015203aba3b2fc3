# What the desktop application builds on, all Debian packages installed by
# scripts/setup.sh (README: Dependencies). Found here, at the top, so that
# app/ and app/tests/ see the same imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets DBus Network Concurrent Test)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-screensaver xcb-keysyms)
pkg_check_modules(XCB_TEST IMPORTED_TARGET xcb-xtest)
pkg_check_modules(ICU_I18N REQUIRED IMPORTED_TARGET icu-i18n)  # dates in the user's locale

# Ninja's moc step does not notice a globbed source that is new since its
# last run (its dependency file lists only what it saw), so a new Qt object
# would be left without its meta-object code. When a target's source list
# changes, its moc step is made to run again.
function(ferrow_moc_follows_sources target)
  string(REPLACE ";" "\n" list "${ARGN}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL list)
    file(WRITE ${file} "${list}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()
