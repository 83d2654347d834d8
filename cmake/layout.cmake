# The layout of the rill executable. The kernel maps an executable's pages
# in aligned 64 KB windows around each page a run touches, so a short run
# holds as much of the executable in memory as the windows its code and
# read-only data are spread over. The interpreter and the libraries are
# compiled one function (and one object) to a section, and lld lays the
# sections out in the order of cmake/symbol-order.txt: first what an empty
# file executes, then what ordinary scripts execute, then what error reports,
# diagnostics and the options execute, and after them everything no run
# reached (the line editor, the checker's rarer paths, most of the C
# library). The list comes from callgrind runs of the workloads and the
# golden scripts and native runs of an empty file (cmake/write_symbol_order.py
# writes it); a stale list costs only layout, never behaviour. Without lld the default linker links in
# the default order. Sanitizer and fuzzing builds keep the default.

option(RILL_LAYOUT "Lay the executable out by cmake/symbol-order.txt (needs lld)" ON)

set(RILL_SYMBOL_ORDER ${CMAKE_CURRENT_SOURCE_DIR}/cmake/symbol-order.txt)
set(RILL_LAYOUT_ACTIVE OFF)
if(RILL_LAYOUT AND NOT RILL_SANITIZE AND NOT RILL_FUZZ)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld)
  check_cxx_source_compiles("int main() { return 0; }" RILL_HAVE_LLD)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(RILL_HAVE_LLD AND EXISTS ${RILL_SYMBOL_ORDER})
    set(RILL_LAYOUT_ACTIVE ON)
    message(STATUS "rill: executable laid out by lld from cmake/symbol-order.txt")
  elseif(NOT RILL_HAVE_LLD)
    message(STATUS "rill: lld not found (Debian: lld); the executable keeps the default layout")
  endif()
endif()

# Every object of the interpreter in sections of their own, so that the
# linker can place each function and object apart.
function(rill_layout_sections target)
  if(RILL_LAYOUT_ACTIVE)
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()

# The link of the executable: sections in the order of the list, names the
# list holds that the program no longer has passed over in silence, and
# .init, .fini and .iplt before the text (cmake/layout.ld).
function(rill_layout_link target)
  if(RILL_LAYOUT_ACTIVE)
    set(script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/layout.ld)
    target_link_options(${target} PRIVATE -fuse-ld=lld
                        -Wl,--symbol-ordering-file=${RILL_SYMBOL_ORDER}
                        -Wl,--no-warn-symbol-ordering -Wl,-T,${script})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${RILL_SYMBOL_ORDER} ${script})
  endif()
endfunction()
