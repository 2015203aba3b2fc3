# Every dependency is a Debian package installed by scripts/setup.sh; SQLite is
# the system's when it is 3.43 or later, else the static build setup.sh made.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(SNAPPY REQUIRED IMPORTED_TARGET snappy)
pkg_check_modules(POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)

pkg_check_modules(SYSTEM_SQLITE IMPORTED_TARGET sqlite3)
add_library(ferrow_sqlite INTERFACE)
if(SYSTEM_SQLITE_FOUND AND SYSTEM_SQLITE_VERSION VERSION_GREATER_EQUAL 3.43)
  message(STATUS "SQLite: system ${SYSTEM_SQLITE_VERSION}")
  target_link_libraries(ferrow_sqlite INTERFACE PkgConfig::SYSTEM_SQLITE)
else()
  execute_process(COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/sqlite-dir.sh
                  OUTPUT_VARIABLE FERROW_SQLITE_DEFAULT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(FERROW_SQLITE_DIR "${FERROW_SQLITE_DEFAULT_DIR}" CACHE PATH "Folder of the SQLite built by scripts/setup.sh")
  if(NOT EXISTS "${FERROW_SQLITE_DIR}/libsqlite3.a" OR NOT EXISTS "${FERROW_SQLITE_DIR}/sqlite3.h")
    message(FATAL_ERROR "SQLite 3.43 or later is needed and the system has "
      "${SYSTEM_SQLITE_VERSION}; run scripts/setup.sh to build 3.46.1 into ${FERROW_SQLITE_DIR}")
  endif()
  message(STATUS "SQLite: static build in ${FERROW_SQLITE_DIR}")
  target_include_directories(ferrow_sqlite SYSTEM INTERFACE "${FERROW_SQLITE_DIR}")
  target_link_libraries(ferrow_sqlite INTERFACE "${FERROW_SQLITE_DIR}/libsqlite3.a" Threads::Threads m)
endif()
