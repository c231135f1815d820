# The running program with collections of 100 000, 200 000 and 400 000 songs, a process for each:
# its resident memory idle, loaded, settled after the first disk scan, at its peak and with the
# search window open, the scan's time beside a plain walk of the same files, and the GUI thread's
# longest stall from the start to the scan's end and while a misspelled word is typed
# (bench/program_bench.cpp).
velmora_bench(program ${CMAKE_CURRENT_LIST_DIR}/program_bench.cpp DEPENDS velmora_app velmora_testsupport Qt6::Test)
