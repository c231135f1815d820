# The taught-spot store the loader reads on every Traktor deck load and writes on every taught
# spot, over a settings file holding many window sizes.
velmora_bench(loader ${CMAKE_CURRENT_LIST_DIR}/loader_bench.cpp DEPENDS velmora_loader Qt6::Widgets)
