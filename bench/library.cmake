# The music library on a synthetic collection of 100 000 songs and a folder tree of 20 000 files,
# both written by the benchmark itself: Traktor's collection read (next to a bare XML parse of
# the same file), the rebuild, the unchanged checks, the rescan of unchanged files, and the first storing of the
# 20 000 files by a scan and by add_files with the commits each makes.
velmora_bench(library ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp DEPENDS velmora_library)
target_compile_definitions(bench_library PRIVATE VELMORA_SAMPLES_DIR="${VELMORA_SAMPLES_DIR}")
