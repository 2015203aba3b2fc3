# What the desktop application builds on, all Debian packages installed by
# scripts/setup.sh (README: Dependencies). Found here, at the top, so that
# app/ and app/tests/ see the same imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets DBus Network Concurrent Test)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-screensaver xcb-keysyms)
pkg_check_modules(XCB_TEST IMPORTED_TARGET xcb-xtest)

# Ninja's moc step does not notice a globbed header that is new since its last
# run (its dependency file lists only what it saw); a file that changes with
# the target's source list makes it run again.
function(ferrow_moc_follows_sources target)
  string(REPLACE ";" "\n" list "${ARGN}")
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  file(CONFIGURE OUTPUT ${file} CONTENT "${list}")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${file})
endfunction()
