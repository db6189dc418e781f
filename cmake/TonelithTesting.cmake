# Precompiled headers: the Qt and standard headers most of our files include, compiled once
# for the libraries and once for the tests (with Qt Test), and reused by every target of that
# kind. A holder target builds each; targets whose flags differ fall back to the plain headers
# (-Winvalid-pch says so).
set(TONELITH_PCH_HEADERS
  <QAction> <QApplication> <QByteArray> <QCheckBox> <QColor> <QComboBox> <QDebug> <QDialog>
  <QDir> <QDoubleSpinBox> <QFile> <QFileInfo> <QGridLayout> <QHash> <QLabel> <QLineEdit>
  <QList> <QMenu> <QMouseEvent> <QMutex> <QObject> <QPainter> <QPointer> <QPushButton>
  <QRegularExpression> <QSpinBox> <QString> <QStringList> <QTabWidget> <QTextCursor>
  <QTextDocument> <QTextEdit> <QPlainTextEdit> <QThread> <QTimer> <QVariant> <QWidget>
  <QXmlStreamReader> <QXmlStreamWriter>
  <algorithm> <atomic> <functional> <memory> <mutex> <thread> <vector>)

function(tonelith_pch_holder name)
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "")
  endif()
  add_library(${name} STATIC ${source})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_compile_options(${name} PRIVATE ${TONELITH_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

option(TONELITH_PCH "Build with precompiled headers" ON)
if(TONELITH_PCH)
  # -pthread (which defines _REENTRANT) everywhere, as RtMidi's flags give it to the engine.
  add_compile_options(-Winvalid-pch -pthread)
  # GCC takes a precompiled header only where every macro it saw is defined alike: the
  # holder links no more of Qt than every library does (Widgets).
  tonelith_pch_holder(tonelith_pch_library Qt6::Widgets)
  target_precompile_headers(tonelith_pch_library PRIVATE ${TONELITH_PCH_HEADERS})
endif()

# Qt Test defines QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR as the consuming target's
# own folders, which would make every folder of tests compile Qt Test's headers differently
# (and need a precompiled header of its own). Our tests find their files through
# TONELITH_FIXTURES, never QFINDTESTDATA: every test gets the top folders of the tests.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB
  "QT_TESTCASE_BUILDDIR=\"${CMAKE_BINARY_DIR}/tests\""
  "QT_TESTCASE_SOURCEDIR=\"${PROJECT_SOURCE_DIR}/tests\"")

# A test's own code is compiled without optimisation: the libraries it tests keep the build's
# flags, and a test program is run once, so optimising its code costs more than it saves.
set(TONELITH_TEST_OPTIONS -O0)

# Gives `target` the precompiled headers of the libraries or of the tests.
function(tonelith_use_pch target kind)
  if(NOT TONELITH_PCH)
    return()
  endif()
  set(holder tonelith_pch_library)
  if(kind STREQUAL "test")
    set(holder tonelith_pch_test)
    if(NOT TARGET ${holder})
      tonelith_pch_holder(${holder} Qt6::Widgets Qt6::Network Qt6::Test)
      target_compile_options(${holder} PRIVATE ${TONELITH_TEST_OPTIONS})
      target_precompile_headers(${holder} PRIVATE ${TONELITH_PCH_HEADERS}
        <QTest> <QSignalSpy> <QTemporaryDir>)
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
  if(kind STREQUAL "test")
    # A test's own classes are moc'ed into the .moc file its source includes, so the file
    # AUTOMOC compiles for the rest is all but empty: loading the precompiled header would
    # be nearly all of its cost, a second or more for each test program.
    set_source_files_properties(
      ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Unity builds: a library's sources compiled in batches, each batch one translation unit, so
# the headers they share are read once per batch. Names local to a source file (anonymous
# namespaces, static functions) must therefore be unique within their library.
option(TONELITH_UNITY "Build the libraries in unity batches" ON)
function(tonelith_use_unity target)
  if(TONELITH_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
endfunction()

# Builds the calling folder's *.cpp/*.h (and those of the FOLDERS named, for a link unit
# made of several folders) into the static library tonelith_<folder>. The libraries named
# before any keyword, or after PUBLIC, are linked PUBLIC; those after PRIVATE, PRIVATE.
# Every name must exist: a misspelt or missing dependency fails the configuration.
function(tonelith_add_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE;FOLDERS")
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h *.qrc)
  foreach(extra IN LISTS arg_FOLDERS)
    file(GLOB extra_sources CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${extra}/*.cpp ${PROJECT_SOURCE_DIR}/${extra}/*.h)
    list(APPEND sources ${extra_sources})
  endforeach()
  foreach(dependency IN LISTS arg_UNPARSED_ARGUMENTS arg_PUBLIC arg_PRIVATE)
    if(dependency MATCHES "^tonelith_|::" AND NOT TARGET ${dependency})
      message(FATAL_ERROR "tonelith_${folder} names ${dependency}, which does not exist (yet): "
        "check its spelling and the order of TONELITH_LIBRARIES")
    endif()
  endforeach()
  add_library(tonelith_${folder} STATIC ${sources})
  target_include_directories(tonelith_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(tonelith_${folder} PRIVATE ${TONELITH_WARNINGS})
  target_link_libraries(tonelith_${folder}
    PUBLIC ${arg_UNPARSED_ARGUMENTS} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  tonelith_use_pch(tonelith_${folder} library)
  tonelith_use_unity(tonelith_${folder})
endfunction()

# Registers one Qt Test executable: offscreen, with a timeout, a label per library and
# the fixtures path. A web view in a test starts Chromium, which refuses to run as root (CI)
# with its sandbox. Extra sources may follow the library name. The test links
# tonelith_<library>, or the link unit named by TONELITH_UNIT_<library> (widgets: panel).
# Every test program carries tests/testwatchdog.cpp, which ends it once whoever started it is
# gone or its time limit (the test's timeout, passed in TONELITH_TEST_TIME_LIMIT) has passed,
# and tests/privatetemp.cpp, which gives it a temporary folder (TMPDIR) of its own (removed at
# its end, or by the start of a later test program when it ended killed or crashed).
# A sanitizer makes a program several times slower, and a busy machine slower again: the
# time limits of a sanitizer build's tests are four times as long, so that only a test that
# hangs reaches them. TONELITH_FUNCTION_TIMEOUT is the limit of a test that runs one function.
set(TONELITH_TEST_SLOWDOWN 1)
if(TONELITH_SANITIZE)
  set(TONELITH_TEST_SLOWDOWN 4)
endif()
math(EXPR TONELITH_TEST_TIMEOUT "180 * ${TONELITH_TEST_SLOWDOWN}")
math(EXPR TONELITH_FUNCTION_TIMEOUT "60 * ${TONELITH_TEST_SLOWDOWN}")
# The tests start Python (scripts of the event sheet, .py documents) as "python3" or "python"
# from PATH. Where that is a version manager's shim (pyenv), every start runs several shell
# scripts first, seconds each on a busy machine: the tests find the interpreter it stands for
# ahead of it in PATH.
find_program(TONELITH_TEST_PYTHON NAMES python3 python)
if(TONELITH_TEST_PYTHON)
  execute_process(COMMAND ${TONELITH_TEST_PYTHON} -c "import sys; print(sys.executable)"
    OUTPUT_VARIABLE python_executable OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE python_result ERROR_QUIET)
  if(python_result EQUAL 0 AND EXISTS "${python_executable}")
    get_filename_component(python_dir "${python_executable}" DIRECTORY)
    get_filename_component(found_dir "${TONELITH_TEST_PYTHON}" DIRECTORY)
    if(NOT python_dir STREQUAL found_dir)
      set(TONELITH_TEST_PYTHON_DIR ${python_dir})
    endif()
  endif()
endif()
function(tonelith_add_test name library)
  if(NOT TARGET tonelith_test_watchdog)
    add_library(tonelith_test_watchdog OBJECT ${PROJECT_SOURCE_DIR}/tests/testwatchdog.cpp
      ${PROJECT_SOURCE_DIR}/tests/privatetemp.cpp)
    set_target_properties(tonelith_test_watchdog PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_include_directories(tonelith_test_watchdog PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(tonelith_test_watchdog PRIVATE ${TONELITH_WARNINGS})
  endif()
  add_executable(${name} ${name}.cpp ${ARGN} $<TARGET_OBJECTS:tonelith_test_watchdog>)
  set(unit ${library})
  if(DEFINED TONELITH_UNIT_${library})
    set(unit ${TONELITH_UNIT_${library}})
  endif()
  # Every test links Widgets and Network, so that all of them compile Qt Test's headers
  # alike and share one precompiled header.
  target_link_libraries(${name} PRIVATE tonelith_${unit} Qt6::Widgets Qt6::Network Qt6::Test)
  tonelith_use_pch(${name} test)
  target_compile_options(${name} PRIVATE ${TONELITH_WARNINGS} ${TONELITH_TEST_OPTIONS})
  target_compile_definitions(${name} PRIVATE
    TONELITH_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;QT_LOGGING_RULES=tonelith.*.debug=true\;*.realtime.debug=false;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp second_deadlock_stack=1 die_after_fork=0;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TONELITH_TEST_TIME_LIMIT=${TONELITH_TEST_TIMEOUT}"
    TIMEOUT ${TONELITH_TEST_TIMEOUT}
    LABELS ${library})
  if(TONELITH_TEST_PYTHON_DIR)
    set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION
      "PATH=path_list_prepend:${TONELITH_TEST_PYTHON_DIR}")
  endif()
endfunction()

# Runs the test functions of the test `name` in `parts` processes, as tests name_part1 ...
# (the whole program's test is disabled): a program whose functions together come near its
# time limit under a sanitizer on a busy machine keeps each part well within it.
function(tonelith_split_test name parts)
  get_test_property(${name} ENVIRONMENT environment)
  get_test_property(${name} ENVIRONMENT_MODIFICATION modification)
  get_test_property(${name} LABELS labels)
  set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  foreach(part RANGE 1 ${parts})
    add_test(NAME ${name}_part${part}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/runpart.sh $<TARGET_FILE:${name}> ${part} ${parts})
    set_tests_properties(${name}_part${part} PROPERTIES
      ENVIRONMENT "${environment}" TIMEOUT ${TONELITH_TEST_TIMEOUT} LABELS "${labels}")
    if(modification)
      set_property(TEST ${name}_part${part} PROPERTY ENVIRONMENT_MODIFICATION "${modification}")
    endif()
  endforeach()
endfunction()

# Gives the test `name` a time limit of `seconds` (times the build's slowdown), for CTest and
# for the program's own watchdog alike.
function(tonelith_test_time_limit name seconds)
  math(EXPR limit "${seconds} * ${TONELITH_TEST_SLOWDOWN}")
  get_test_property(${name} ENVIRONMENT environment)
  list(FILTER environment EXCLUDE REGEX "^TONELITH_TEST_TIME_LIMIT=")
  list(APPEND environment "TONELITH_TEST_TIME_LIMIT=${limit}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${limit} ENVIRONMENT "${environment}")
endfunction()

# Adds every tst_*.cpp of the calling folder as a test of the given library.
function(tonelith_add_tests library)
  file(GLOB tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} tst_*.cpp)
  foreach(file IN LISTS tests)
    get_filename_component(name ${file} NAME_WE)
    tonelith_add_test(${name} ${library})
  endforeach()
endfunction()
