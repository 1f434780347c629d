# zv_module(<name> [DEPS <lib>...] [EXCLUDE <file>...])
# Builds every .cpp of the calling folder (except the excluded ones) into the
# static library zv_<name>.
function(zv_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(srcs)
    add_library(zv_${name} STATIC ${srcs})
    target_link_libraries(zv_${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(zv_${name} INTERFACE)
    target_link_libraries(zv_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zv_self_contained(<target>): the program needs nothing but the C library at
# run time, and starts without loading the C++ run time: libstdc++ and libgcc
# are linked in and unused sections dropped. Sanitizer and fuzz builds keep
# the usual linking.
function(zv_self_contained target)
  if(NOT ZV_SANITIZE AND NOT ZV_FUZZ AND NOT ZV_TSAN)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections)
  endif()
endfunction()
