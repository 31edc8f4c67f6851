# The sample game folder that KvEdit opens (./run.sh, the editor's tests, the start-up benchmark):
# made at build by samples/game/make_game.sh with the project's own respak32 and kvaimake and the
# texture-set, mission, sprite-name and workspace writers below, into
# ${CMAKE_BINARY_DIR}/samples/game with its settings in ${CMAKE_BINARY_DIR}/samples/config.
set(KV_SAMPLE_GAME ${CMAKE_BINARY_DIR}/samples/game)
set(KV_SAMPLE_CONFIG ${CMAKE_BINARY_DIR}/samples/config)

# The texture set is the editor's test texture set with its description records; its writer
# lives with the tests' helpers.
find_package(GTest REQUIRED)
# With the tests built, those helpers come compiled in their library.
add_executable(kv_sample_texset ${CMAKE_SOURCE_DIR}/samples/game/texset.cpp)
target_compile_options(kv_sample_texset PRIVATE ${KV_WARNINGS})
kv_all_libraries(sample_libs)
if(KV_TESTS AND NOT KV_FUZZ)
  target_link_libraries(kv_sample_texset PRIVATE kvtestsupport)
else()
  target_sources(kv_sample_texset PRIVATE ${CMAKE_SOURCE_DIR}/tests/editor/support/texset.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/testutil.cpp)
endif()
target_link_libraries(kv_sample_texset PRIVATE ${sample_libs} GTest::gtest)
target_compile_definitions(kv_sample_texset PRIVATE KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                           KV_BIN_DIR="${KV_BIN_DIR}")

# The sample mission, made by the random map generator over that texture set.
add_executable(kv_sample_mission ${CMAKE_SOURCE_DIR}/samples/game/mission.cpp)
target_compile_options(kv_sample_mission PRIVATE ${KV_WARNINGS})
target_include_directories(kv_sample_mission PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kv_sample_mission PRIVATE ${sample_libs})

# The names of the object sprites, as the editor's object classes ask for them.
add_executable(kv_sample_sprites ${CMAKE_SOURCE_DIR}/samples/game/sprites.cpp)
target_compile_options(kv_sample_sprites PRIVATE ${KV_WARNINGS})
target_include_directories(kv_sample_sprites PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kv_sample_sprites PRIVATE ${sample_libs})

# The workspace of the sample game.
add_executable(kv_sample_workspace ${CMAKE_SOURCE_DIR}/samples/game/workspace.cpp)
target_compile_options(kv_sample_workspace PRIVATE ${KV_WARNINGS})
target_include_directories(kv_sample_workspace PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kv_sample_workspace PRIVATE ${sample_libs})

file(GLOB sample_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/samples/game/*
  ${CMAKE_SOURCE_DIR}/samples/ai/*)
add_custom_command(OUTPUT ${KV_SAMPLE_CONFIG}/settings.conf
  COMMAND bash ${CMAKE_SOURCE_DIR}/samples/game/make_game.sh ${KV_BIN_DIR} ${KV_SAMPLE_GAME}
          ${KV_SAMPLE_CONFIG}
  DEPENDS ${sample_sources} respak32 kvaimake kv_sample_texset kv_sample_mission kv_sample_sprites
          kv_sample_workspace kv_resources ${KV_BIN_DIR}/kv_string.txt
  COMMENT "Making the sample game folder")
add_custom_target(kvedit_sample ALL DEPENDS ${KV_SAMPLE_CONFIG}/settings.conf)
