# Search over a synthetic library of 100 000 songs, each figure next to a plain pass of
# QString::contains over every search text (the floor), the build of the word index, and the word
# search per kind of query against SQLite's full-text MATCH (trigram tokenizer) over the same texts.
velmora_bench(search search_bench.cpp DEPENDS velmora_search)
