# Search over a synthetic library of 100 000 songs, each figure next to a plain pass of
# QString::contains over every search text (the floor).
velmora_bench(search search_bench.cpp DEPENDS velmora_search)
