# The music library on a synthetic collection of 100 000 songs and a folder tree of 20 000 files,
# both written by the benchmark itself: Traktor's collection read (next to a bare XML parse of
# the same file), the rebuild, the unchanged checks, the rescan of unchanged files, and the first
# storing of the 20 000 files by a scan and by add_files with the commits each makes; then the
# collection's 100 000 songs as empty files on the disk, scanned first and unchanged, beside a plain
# walk of the same tree with a status of every entry.
velmora_bench(library ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp DEPENDS velmora_library)
# The other DJ programs' readers on generated libraries of 50 000 songs, each against a bare parse
# of the same file, and one tick of the Serato poll.
velmora_bench(library_programs ${CMAKE_CURRENT_LIST_DIR}/library_programs.cpp DEPENDS velmora_library)
# The longest GUI-thread stall while a 100 000-song collection changes and the search window is
# opened and typed into, with the reload on the GUI thread and on the library's worker; and while a
# misspelled word is typed.
velmora_bench(library_stall ${CMAKE_CURRENT_LIST_DIR}/library_stall.cpp DEPENDS velmora_search)
target_compile_definitions(bench_library PRIVATE VELMORA_SAMPLES_DIR="${VELMORA_SAMPLES_DIR}")
target_include_directories(bench_library PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
# The longest GUI-thread stall while a song of a 100 000-song library is forgotten (its file gone at
# a key, or put in the Trash) and the search window is typed into, until no search finds it.
velmora_bench(library_remove ${CMAKE_CURRENT_LIST_DIR}/library_remove.cpp DEPENDS velmora_search)
