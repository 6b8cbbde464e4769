# Benchmarks of the event database: ten stations forwarding to one server, and the results
# of a large event (included from bench/CMakeLists.txt). They start a PostgreSQL server of
# their own, as the tests do.
add_executable(event_bench ${CMAKE_CURRENT_LIST_DIR}/event_bench.cpp)
target_include_directories(event_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/event)
target_link_libraries(event_bench PRIVATE ln40_event ln40_pg_test_server ln40_journal ln40_sheet
  benchmark::benchmark benchmark::benchmark_main)
