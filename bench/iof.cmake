# Benchmarks of the IOF XML import and export (included from bench/CMakeLists.txt).
add_executable(iof_bench ${CMAKE_CURRENT_LIST_DIR}/iof_bench.cpp)
target_link_libraries(iof_bench PRIVATE ln40_iof ln40_sheet benchmark::benchmark benchmark::benchmark_main)
