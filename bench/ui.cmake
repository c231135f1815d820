velmora_bench(ui ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp DEPENDS velmora_ui velmora_testsupport Qt6::Network Qt6::Test)
target_include_directories(bench_ui PRIVATE "${PROJECT_SOURCE_DIR}/tests/ui" "${PROJECT_SOURCE_DIR}/tests/support")
velmora_bench(ui_results ${CMAKE_CURRENT_LIST_DIR}/ui_results.cpp DEPENDS velmora_ui velmora_testsupport Qt6::Network Qt6::Test)
target_include_directories(bench_ui_results PRIVATE "${PROJECT_SOURCE_DIR}/tests/ui" "${PROJECT_SOURCE_DIR}/tests/support")
