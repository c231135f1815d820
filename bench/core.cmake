# The settings store: one assignment (whole file, sync, rename) and the JSON writer and reader of its map.
velmora_bench(core ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp DEPENDS velmora_core)
