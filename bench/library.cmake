# The music library on a synthetic collection of 100 000 songs and a folder tree of 20 000 files,
# both written by the benchmark itself: Traktor's collection read (next to a bare XML parse of
# the same file), the rebuild, the unchanged checks and the rescan of unchanged files.
velmora_bench(library ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp DEPENDS velmora_library)
