# Benchmarks of the live results site (included from bench/CMakeLists.txt).
add_executable(live_site_bench ${CMAKE_CURRENT_LIST_DIR}/live_site_bench.cpp)
target_link_libraries(live_site_bench PRIVATE ln40_live_site ln40_sheet ln40_timing benchmark::benchmark
  benchmark::benchmark_main)
