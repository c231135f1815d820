# The taught-spot store the loader reads on every Traktor deck load and writes on every taught
# spot, over a settings file holding many window sizes.
velmora_bench(loader ${CMAKE_CURRENT_LIST_DIR}/loader_bench.cpp DEPENDS velmora_loader Qt6::Widgets)

# Rekordbox's tag-list script end to end against the drawn Rekordbox window on the display.
if(TARGET djpeer)
  velmora_bench(tagscript ${CMAKE_CURRENT_LIST_DIR}/loader_tagscript.cpp DEPENDS velmora_loader Qt6::Widgets Qt6::Test)
  target_compile_definitions(bench_tagscript PRIVATE VELMORA_PEER_PROGRAM="$<TARGET_FILE:djpeer>")
  add_dependencies(bench_tagscript djpeer)
endif()
