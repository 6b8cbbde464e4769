# The live results under load: ln40sim sending to ln40cli serve --http while a thousand event
# streams and 200 page requests a second are served (included from bench/CMakeLists.txt).
add_executable(live_load_bench ${CMAKE_CURRENT_LIST_DIR}/live_load_bench.cpp)
target_link_libraries(live_load_bench PRIVATE benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(live_load_bench PRIVATE LN40CLI_PATH="$<TARGET_FILE:ln40cli>"
  LN40SIM_PATH="$<TARGET_FILE:ln40sim>")
add_dependencies(live_load_bench ln40cli ln40sim)
