# wxWidgets 3.2 for the two window programs (kvedit/, kvsound/) and their tests. Nothing below
# those folders sees a wx header.
find_package(wxWidgets 3.2 COMPONENTS xrc stc aui html adv core base xml)
if(wxWidgets_FOUND AND NOT TARGET kv_wx)
  add_library(kv_wx INTERFACE)
  target_include_directories(kv_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(kv_wx INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(kv_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(kv_wx INTERFACE ${wxWidgets_LIBRARIES})
  # The toolkit's headers, parsed once for both window programs' libraries.
  kv_pch_target(kv_wx_pch LIBRARY HEADERS ${KV_PCH_WX} ${KV_PCH_STD} LIBS kv_wx)
endif()

# kv_gui_program(<program> <dir>): the library <program>gui of every .cpp under <dir> but
# main.cpp, which the tests link, and the program itself from main.cpp.
function(kv_gui_program prog dir)
  if(NOT TARGET kv_wx)
    message(FATAL_ERROR "${prog} needs wxWidgets 3.2 (Debian: libwxgtk3.2-dev)")
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  kv_all_libraries(libs)
  add_library(${prog}gui STATIC ${srcs})
  target_include_directories(${prog}gui PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${prog}gui PRIVATE ${KV_WARNINGS})
  target_link_libraries(${prog}gui PUBLIC kv_wx ${libs})
  target_precompile_headers(${prog}gui REUSE_FROM kv_wx_pch)
  add_executable(${prog} ${dir}/main.cpp)
  target_compile_options(${prog} PRIVATE ${KV_WARNINGS})
  target_link_libraries(${prog} PRIVATE ${prog}gui)
  add_dependencies(${prog} kv_resources)
endfunction()
