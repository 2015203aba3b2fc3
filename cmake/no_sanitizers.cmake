# ferrow_drop_sanitizers(): targets created after this call in the current
# directory build without sanitizers. For the helper processes that the core
# runs under an address-space limit, which a sanitizer run-time (reserving
# terabytes of address space) cannot start under.
function(ferrow_drop_sanitizers)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_directory_property(opts ${prop})
    list(FILTER opts EXCLUDE REGEX "sanitize")
    set_directory_properties(PROPERTIES ${prop} "${opts}")
  endforeach()
endfunction()
