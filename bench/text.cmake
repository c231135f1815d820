# Search form and fuzzy matching over a synthetic library of 100 000 song names.
velmora_bench(text ${CMAKE_CURRENT_LIST_DIR}/text_bench.cpp DEPENDS velmora_text)
