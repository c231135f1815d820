# A settings file is the user's to edit: any bytes must read as a value or as nothing.
velmora_fuzz(core_json core_json.cpp DEPENDS velmora_core)
