# Instrumentation of the fuzz build. Included before the libraries, because the
# core must carry the same coverage and sanitizers as the targets that call it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "FERROW_FUZZ needs clang (libFuzzer); fuzz/run.sh configures build-fuzz with it")
endif()
if(FERROW_SANITIZE)
  message(FATAL_ERROR "FERROW_FUZZ brings its own sanitizers; leave FERROW_SANITIZE empty")
endif()

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -O1 -gline-tables-only)
add_link_options(-fsanitize=address,undefined)

# libstdc++ 12 declares std::expected only when __cpp_concepts is 202002L.
# Clang reports 201907L although from version 16 on it handles what <expected>
# needs (conditionally trivial special members), so the fuzz build states it.
include(CheckCXXSourceCompiles)
set(FERROW_EXPECTED_PROBE [=[
#include <expected>
#include <string>
std::expected<std::string, std::string> f(bool ok) {
  if (ok) return std::string("a");
  return std::unexpected(std::string("b"));
}
int main() { auto a = f(true); auto b = a; return b->size() == 1 ? 0 : 1; }
]=])
check_cxx_source_compiles("${FERROW_EXPECTED_PROBE}" FERROW_HAS_EXPECTED)
if(NOT FERROW_HAS_EXPECTED)
  set(FERROW_CONCEPTS_FLAGS -U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
  set(CMAKE_REQUIRED_FLAGS "-U__cpp_concepts -D__cpp_concepts=202002L -Wno-builtin-macro-redefined")
  check_cxx_source_compiles("${FERROW_EXPECTED_PROBE}" FERROW_HAS_EXPECTED_WITH_CONCEPTS)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT FERROW_HAS_EXPECTED_WITH_CONCEPTS)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot use std::expected from this standard library "
      "(clang 16 or later is needed with libstdc++ 12)")
  endif()
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${FERROW_CONCEPTS_FLAGS}>")
endif()
