# The running program with a 100 000-song collection: its resident memory idle, loaded, after the
# disk scan and with the search window open, the scan's time, and the GUI thread's longest stall
# while a misspelled word is typed (bench/program_bench.cpp).
velmora_bench(program ${CMAKE_CURRENT_LIST_DIR}/program_bench.cpp DEPENDS velmora_app velmora_testsupport Qt6::Test)
