# Helpers shared by every area of the tree. Sources are collected by glob so that adding a
# module means adding files, not editing lists.

set(KV_WARNINGS -Wall -Wextra)

# kv_area_library(<target> <dir> [DEPS ...]): a static library of every .cpp under <dir>.
function(kv_area_library target dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KV_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# All project libraries that exist, lowest first reversed for static link order.
function(kv_all_libraries out)
  set(libs)
  foreach(t kvsoundlist kveditor kvscene3d kvscene kvmediacache kvdisplay kvai kvrespak kvmedia kvbase kvplatform)
    if(TARGET ${t})
      list(APPEND libs ${t})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()
