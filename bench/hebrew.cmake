# Hebrew tags on songs made with Debian's tools: one song's write with its safety copy, and the
# whole-library change in songs per second.
if(TARGET velmora_hebrew_testaudio)
  velmora_bench(hebrew ${CMAKE_CURRENT_LIST_DIR}/hebrew_bench.cpp DEPENDS velmora_hebrew velmora_hebrew_testaudio)
endif()
