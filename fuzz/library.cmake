# Hostile files of the other DJ programs: Serato's record walk with its leaf readers, Serato's
# session files (history and decks), Rekordbox's XML export and VirtualDJ's database.
velmora_fuzz(library_serato_records library_serato_records.cpp DEPENDS velmora_library)
velmora_fuzz(library_serato_session library_serato_session.cpp DEPENDS velmora_library)
velmora_fuzz(library_rekordbox_xml library_rekordbox_xml.cpp DEPENDS velmora_library)
velmora_fuzz(library_virtualdj_xml library_virtualdj_xml.cpp DEPENDS velmora_library)
set_target_properties(fuzz_library_serato_records fuzz_library_serato_session fuzz_library_rekordbox_xml
                      fuzz_library_virtualdj_xml PROPERTIES AUTOMOC OFF)
