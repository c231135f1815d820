# Helpers shared by every area.
#
# velmora_area(<area> [DEPENDS <targets...>] [PKG <pkg-config modules...>] [SKIP <folders...>])
#   Builds src/<area>/**/*.cpp into the static library velmora_<area>, without the sources of the
#   SKIP folders of src/<area>/ (the operating-system layers the build did not pick).
# velmora_tests(<area> [DEPENDS <targets...>] [X11] [DISPLAY] [OWN_SPACE] [SUBDIRS <folders...>])
#   Builds tests/<area>/*.cpp (and tests/<area>/<folder>/*.cpp for each of SUBDIRS, the
#   mirrors of src/<area>/<folder>/) into test_<area>; with X11, tests/<area>/x11/*.cpp go into
#   test_<area>_x11, whose tests send keys, move the pointer or depend on focus. With DISPLAY
#   test_<area> itself is such a program. Each process of such a program runs on an X display
#   and in a process space of its own (tests/support/private_display.h), beside the others. With
#   OWN_SPACE each process of test_<area> runs in a process space of its own without a display,
#   where its tests may mount file systems (tests/support/own_volume.h).
# velmora_speed_up_all()
#   Called once at the end of the top CMakeLists: the build-speed measures for every target.

function(velmora_area area)
  cmake_parse_arguments(A "" "" "DEPENDS;PKG;SKIP" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(skip IN LISTS A_SKIP)
    file(GLOB_RECURSE skipped "${CMAKE_CURRENT_SOURCE_DIR}/${skip}/*")
    if(skipped)
      list(REMOVE_ITEM srcs ${skipped})
    endif()
  endforeach()
  add_library(velmora_${area} STATIC ${srcs})
  target_include_directories(velmora_${area} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(velmora_${area} PUBLIC Qt6::Core ${A_DEPENDS})
  foreach(pkg IN LISTS A_PKG)
    string(MAKE_C_IDENTIFIER "${pkg}" id)
    pkg_check_modules(PKG_${id} REQUIRED IMPORTED_TARGET ${pkg})
    target_link_libraries(velmora_${area} PUBLIC PkgConfig::PKG_${id})
  endforeach()
endfunction()

# With OWN_SPACE after x11, a program without a display whose processes enter a space of their own.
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
  elseif("OWN_SPACE" IN_LIST ARGN)
    set(props LABELS "${area}" ENVIRONMENT "VELMORA_TEST_OWN_SPACE=1")
  endif()
  # The time-outs only end a hung test: generous, since the longest test (the screen reading's
  # recall over many drawn windows, 40 s on a quiet machine) takes minutes on one busy with other work.
  # A test of a table is named by its row's name alone (Suite.Test/row): with the value added after
  # a space (gtest's "# GetParam() = ..."), CTest would read no time for it from its cost data,
  # and so start it last, and `-R 'Test/row$'` would not find it.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES
                       PROPERTIES ${props} TIMEOUT 1500)
endfunction()

function(velmora_tests area)
  cmake_parse_arguments(T "X11;DISPLAY;OWN_SPACE" "" "DEPENDS;SUBDIRS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  foreach(sub IN LISTS T_SUBDIRS)
    file(GLOB subfiles CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h")
    list(APPEND files ${subfiles})
  endforeach()
  if(files)
    set(space "")
    if(T_OWN_SPACE)
      set(space OWN_SPACE)
    endif()
    _velmora_test_exe(test_${area} ${area} "${files}" "${T_DEPENDS}" "${T_DISPLAY}" ${space})
  endif()
  if(T_X11)
    file(GLOB xfiles CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/x11/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/x11/*.h")
    if(xfiles)
      _velmora_test_exe(test_${area}_x11 ${area} "${xfiles}" "${T_DEPENDS}" TRUE)
    endif()
  endif()
endfunction()

# ---- build speed ------------------------------------------------------------------------------
# Every C++ target of ours, whoever adds it, gets two measures once the whole project is known:
# - A precompiled header of the standard library and Qt (and GoogleTest for the tests), compiled
#   once by an owner target and reused by all the others. GCC refuses a header compiled with other
#   options (-Winvalid-pch, an error under -Werror), so the owners take the options every target
#   takes; the macros that differ between targets (QT_*_LIB, ours) are not used by these headers.
# - Unity batches: a target's sources compiled a few at a time as one translation unit. A source
#   that includes X11's headers (whose macros clash with Qt's and the standard library's names)
#   is compiled on its own.
set(VELMORA_PCH_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdio> <cstdlib> <cstring> <deque> <functional> <map>
    <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view> <thread> <tuple> <unordered_map>
    <utility> <vector>
    <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDir> <QtCore/QElapsedTimer>
    <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QJsonArray> <QtCore/QJsonDocument>
    <QtCore/QJsonObject> <QtCore/QList> <QtCore/QLoggingCategory> <QtCore/QMap> <QtCore/QMutex>
    <QtCore/QObject> <QtCore/QPointer> <QtCore/QProcess> <QtCore/QRegularExpression> <QtCore/QSet>
    <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QThread> <QtCore/QThreadPool>
    <QtCore/QTimer> <QtCore/QUrl>
    <QtGui/QGuiApplication> <QtGui/QImage> <QtGui/QPainter> <QtGui/QScreen>
    <QtWidgets/QApplication> <QtWidgets/QDialog> <QtWidgets/QHBoxLayout> <QtWidgets/QLabel>
    <QtWidgets/QLineEdit> <QtWidgets/QMenu> <QtWidgets/QMessageBox> <QtWidgets/QPushButton>
    <QtWidgets/QTableWidget> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)
set(VELMORA_TEST_PCH_HEADERS ${VELMORA_PCH_HEADERS} <gtest/gtest.h>)

# GCC also refuses a header compiled with a macro its user lacks: the owner defines only what every
# user defines (Qt's core target, GoogleTest's for the tests) and takes the other Qt modules'
# folders without their QT_*_LIB macros.
function(_velmora_pch_owner name headers)
  add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/cmake/pch_owner.cpp")
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
  target_link_libraries(${name} PRIVATE Qt6::Core ${ARGN})
  target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
                                                    $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# The targets added in `dir` and the folders below it.
function(_velmora_targets_below dir out)
  get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _velmora_targets_below("${sub}" more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(velmora_speed_up_all)
  if(VELMORA_PCH)
    _velmora_pch_owner(velmora_pch "${VELMORA_PCH_HEADERS}")
    _velmora_pch_owner(velmora_test_pch "${VELMORA_TEST_PCH_HEADERS}" GTest::gtest)
    if(VELMORA_TEST_FLAGS)
      target_compile_options(velmora_test_pch PRIVATE ${VELMORA_TEST_FLAGS})
    endif()
    if(VELMORA_AREA_FLAGS)
      target_compile_options(velmora_pch PRIVATE ${VELMORA_AREA_FLAGS})
    endif()
  endif()
  _velmora_targets_below("${PROJECT_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$" OR t MATCHES "^velmora(_test)?_pch$")
      continue()
    endif()
    get_target_property(links ${t} LINK_LIBRARIES)
    # Programs without Qt or our areas (the ODR check and its probe of two files that must stay
    # apart) are left as they are.
    if(NOT links MATCHES "(Qt6::|velmora_)")
      continue()
    endif()
    # Test code is compiled for a quick build, not for speed (-O0 -g1: a fifth less compile time than
    # -O1 -g1, under half of -O2 -g), with line tables kept for traces; the tests' time goes into the
    # areas they drive, Qt and Tesseract. Everything else keeps the build type's -O2 and the
    # debug information of its types, which tests/lint's odr scan reads, but tracks no variable's
    # place through the optimised code (-fno-var-tracking-assignments: a sixth of its compile time;
    # a debugger shows fewer local values there).
    if(VELMORA_TEST_FLAGS AND links MATCHES "GTest::gtest")
      target_compile_options(${t} PRIVATE ${VELMORA_TEST_FLAGS})
    elseif(VELMORA_AREA_FLAGS AND NOT links MATCHES "GTest::gtest")
      target_compile_options(${t} PRIVATE ${VELMORA_AREA_FLAGS})
    endif()
    if(VELMORA_PCH)
      if(links MATCHES "GTest::gtest")
        target_precompile_headers(${t} REUSE_FROM velmora_test_pch)
      else()
        target_precompile_headers(${t} REUSE_FROM velmora_pch)
      endif()
    endif()
    # One reading of each source serves two measures. Qt's meta-object compiler runs only for
    # targets with a class of Qt's own kind: elsewhere it would scan every source and compile an
    # empty file of its output, a second or two per target. In unity batches, a source that
    # includes X11's headers (itself or through the X11 layer's connection.h) is compiled on its
    # own: their macros (None, Bool, Status) break Qt's headers in the sources after it.
    get_target_property(srcs ${t} SOURCES)
    get_target_property(src_dir ${t} SOURCE_DIR)
    set(meta OFF)
    foreach(f IN LISTS srcs)
      if(f MATCHES "\\.(cpp|h)$")
        cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY "${src_dir}")
        file(STRINGS "${f}" hits REGEX "Q_(OBJECT|GADGET|NAMESPACE)|^#include (<X11/|\"platform/x11/connection.h\")")
        if(hits MATCHES "Q_(OBJECT|GADGET|NAMESPACE)")
          set(meta ON)
        endif()
        if(VELMORA_UNITY AND f MATCHES "\\.cpp$" AND hits MATCHES "#include (<X11/|\"platform/x11/connection.h\")")
          set_source_files_properties("${f}" TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endif()
    endforeach()
    if(NOT meta)
      set_target_properties(${t} PROPERTIES AUTOMOC OFF)
    endif()
    if(VELMORA_UNITY)
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH})
      # GCC warns of a type from an anonymous namespace inside a class defined in a header; in a
      # batch every source is included like a header, so the warning would only speak of sources.
      target_compile_options(${t} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()
