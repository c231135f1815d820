# Hostile stream input of the now-playing receiver.
velmora_fuzz(search_vorbis_comments search_vorbis_comments.cpp DEPENDS velmora_search)
velmora_fuzz(search_ogg_pages search_ogg_pages.cpp DEPENDS velmora_search)
# No Qt objects here; without moc no "_autogen" folder sits beside the fuzzers in fuzz/.
set_target_properties(fuzz_search_vorbis_comments fuzz_search_ogg_pages PROPERTIES AUTOMOC OFF)
