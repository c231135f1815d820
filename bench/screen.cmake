# One look at a 1600 x 1000 Traktor-like window: capture, recognition, analysis, the whole look
# and the cached look. Capture needs a display (run under ./dev test's Xvfb or any X server).
if(TARGET velmora_screen AND TARGET velmora_djfixture)
  velmora_bench(screen screen_look.cpp DEPENDS velmora_screen velmora_djfixture Qt6::Widgets)
  target_compile_definitions(bench_screen PRIVATE VELMORA_FIXTURE_PROGRAM="$<TARGET_FILE:djfixture>")
  add_dependencies(bench_screen djfixture)
endif()

# Recall over the fixed set of drawn windows (decks found in their drop area, false decks, the
# Preparation slot), as a table by what was varied.
if(TARGET velmora_screen AND TARGET velmora_djfixture)
  velmora_bench(screen_recall screen_recall.cpp DEPENDS velmora_screen velmora_djfixture Qt6::Widgets)
endif()
