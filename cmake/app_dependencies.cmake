# What the desktop application builds on, all Debian packages installed by
# scripts/setup.sh (README: Dependencies). Found here, at the top, so that
# app/ and app/tests/ see the same imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets DBus Network Concurrent Test)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-screensaver xcb-keysyms)
pkg_check_modules(XCB_TEST IMPORTED_TARGET xcb-xtest)
