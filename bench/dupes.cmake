# The duplicate finder over a generated library of 100 000 songs with 5% duplicates, written by the
# benchmark itself as sparse files (so the disk holds little): the time of the whole search and how
# many files the exact-copy stage read.
velmora_bench(dupes ${CMAKE_CURRENT_LIST_DIR}/dupes_bench.cpp DEPENDS velmora_dupes)
