# Helpers shared by every area of the tree. Sources are collected by glob so that adding a
# module means adding files, not editing lists.

set(KV_WARNINGS -Wall -Wextra)

# kv_area_library(<target> <dir> [DEPS ...] [OPTIONS ...]): a static library of every .cpp under
# <dir>, compiled with the options OPTIONS beside the usual ones.
function(kv_area_library target dir)
  cmake_parse_arguments(ARG "" "" "DEPS;OPTIONS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${KV_WARNINGS} ${ARG_OPTIONS})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  # The C++ library's headers, precompiled (below): made with the options of their own.
  if(ARG_OPTIONS)
    target_precompile_headers(${target} PRIVATE ${KV_PCH_STD})
  else()
    kv_library_pch(${target})
  endif()
endfunction()

# kv_library_pch(<target>): <target>, a library compiled with the usual flags, takes the
# precompiled C++ library headers made for all such.
function(kv_library_pch target)
  if(NOT TARGET kv_lib_pch)
    kv_pch_target(kv_lib_pch LIBRARY HEADERS ${KV_PCH_STD})
  endif()
  target_precompile_headers(${target} REUSE_FROM kv_lib_pch)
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

# Precompiled headers hold system headers only (the C++ library, GoogleTest, wxWidgets), so a
# change to one of our headers never rebuilds them. GCC takes a precompiled header only when the
# flags match the ones it was made with (-fPIC and -fPIE differ) and every definition it was made
# with is given alike, further ones being allowed; otherwise it parses the headers again, with a
# warning under the -Winvalid-pch that CMake adds. So each is made by a target with the fewest
# definitions and the others reuse it. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON builds without them.
set(KV_PCH_STD <algorithm> <array> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
    <functional> <map> <memory> <set> <string> <utility> <vector>)
set(KV_PCH_WX <wx/wx.h> <wx/bmpcbox.h> <wx/docmdi.h> <wx/docview.h> <wx/imaglist.h>
    <wx/listctrl.h> <wx/modalhook.h> <wx/spinbutt.h> <wx/treectrl.h> <wx/xrc/xmlres.h>)

# kv_pch_target(<target> [LIBRARY] HEADERS <header>... [LIBS <lib>...] [OPTIONS <opt>...]): an
# empty program (with LIBRARY, library) that makes the precompiled header of <header>... with the
# usual flags, the options <opt>... and those that linking <lib>... gives. Targets compiled with
# those flags (and maybe further definitions) take it with target_precompile_headers(<t>
# REUSE_FROM <target>), which waits for <target> to be built: <lib>... are best interface
# libraries, which have nothing to build.
function(kv_pch_target target)
  cmake_parse_arguments(ARG "LIBRARY" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  if(ARG_LIBRARY)
    file(CONFIGURE OUTPUT ${src} CONTENT "// Only the precompiled header is wanted.\n")
    add_library(${target} STATIC ${src})
  else()
    file(CONFIGURE OUTPUT ${src} CONTENT "int main() { return 0; }\n")
    add_executable(${target} ${src})
  endif()
  target_compile_options(${target} PRIVATE ${KV_WARNINGS} ${ARG_OPTIONS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${target} PRIVATE ${ARG_HEADERS})
endfunction()
