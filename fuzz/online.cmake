# Hostile tracklist text from MixesDB pages and video descriptions.
velmora_fuzz(online_wikitext online_wikitext.cpp DEPENDS velmora_online)
velmora_fuzz(online_description online_description.cpp DEPENDS velmora_online)
set_target_properties(fuzz_online_wikitext fuzz_online_description PROPERTIES AUTOMOC OFF)
