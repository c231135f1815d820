# Helpers shared by every area.
#
# velmora_area(<area> [DEPENDS <targets...>] [PKG <pkg-config modules...>])
#   Builds src/<area>/**/*.cpp into the static library velmora_<area>.
# velmora_tests(<area> [DEPENDS <targets...>] [X11] [SUBDIRS <folders...>])
#   Builds tests/<area>/*.cpp (and tests/<area>/<folder>/*.cpp for each of SUBDIRS, the
#   mirrors of src/<area>/<folder>/) into test_<area>; with X11, tests/<area>/x11/*.cpp
#   go into test_<area>_x11, which runs on the private X display, one at a time.

function(velmora_area area)
  cmake_parse_arguments(A "" "" "DEPENDS;PKG" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_library(velmora_${area} STATIC ${srcs})
  target_include_directories(velmora_${area} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(velmora_${area} PUBLIC Qt6::Core ${A_DEPENDS})
  foreach(pkg IN LISTS A_PKG)
    string(MAKE_C_IDENTIFIER "${pkg}" id)
    pkg_check_modules(PKG_${id} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(velmora_${area} PUBLIC PkgConfig::PKG_${id})
  endforeach()
endfunction()

function(_velmora_test_exe name area files deps x11)
  add_executable(${name} ${files})
  target_link_libraries(${name} PRIVATE velmora_testsupport ${deps} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE VELMORA_TEST_AREA="${area}")
  set(props LABELS "${area}")
  if(x11)
    # The test main gives each process a display of its own (tests/support/private_display.h),
    # so display tests run beside each other. One label only: gtest_discover_tests splits a
    # list-valued property, and the split would drop ENVIRONMENT with it.
    set(props LABELS "${area}" ENVIRONMENT "VELMORA_TEST_NEEDS_X=1")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props} TIMEOUT 300)
endfunction()

function(velmora_tests area)
  cmake_parse_arguments(T "X11" "" "DEPENDS;SUBDIRS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(sub IN LISTS T_SUBDIRS)
    file(GLOB subfiles CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h")
    list(APPEND files ${subfiles})
  endforeach()
  if(files)
    _velmora_test_exe(test_${area} ${area} "${files}" "${T_DEPENDS}" FALSE)
  endif()
  if(T_X11)
    file(GLOB xfiles CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/x11/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/x11/*.h")
    if(xfiles)
      _velmora_test_exe(test_${area}_x11 ${area} "${xfiles}" "${T_DEPENDS}" TRUE)
    endif()
  endif()
endfunction()
