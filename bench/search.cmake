# Search over a synthetic library of 100 000 songs, each figure next to a plain pass of
# QString::contains over every search text (the floor), the build of the word index, and the word
# search per kind of query (short and misspelled ones too) against SQLite's full-text MATCH (trigram
# tokenizer) over the same texts and against a plain walk in song order that stops at the 100th hit.
velmora_bench(search search_bench.cpp DEPENDS velmora_search)
