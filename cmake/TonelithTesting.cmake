# Builds the calling folder's *.cpp/*.h into the static library tonelith_<folder>, linked
# PUBLIC to the given libraries. Names of our own libraries that do not exist yet are skipped
# (so a folder can name a neighbour that has not been written).
function(tonelith_add_library folder)
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h *.qrc)
  if(NOT sources)
    return()
  endif()
  add_library(tonelith_${folder} STATIC ${sources})
  target_include_directories(tonelith_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(tonelith_${folder} PRIVATE ${TONELITH_WARNINGS})
  foreach(dependency IN LISTS ARGN)
    if(dependency MATCHES "^tonelith_")
      target_link_libraries(tonelith_${folder} PUBLIC $<TARGET_NAME_IF_EXISTS:${dependency}>)
    else()
      target_link_libraries(tonelith_${folder} PUBLIC ${dependency})
    endif()
  endforeach()
endfunction()

# Registers one Qt Test executable: offscreen, with a timeout, a label per library and
# the fixtures path. Extra sources may follow the library name.
function(tonelith_add_test name library)
  add_executable(${name} ${name}.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE tonelith_${library} Qt6::Test)
  target_compile_options(${name} PRIVATE ${TONELITH_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    TONELITH_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp second_deadlock_stack=1 die_after_fork=0;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 180
    LABELS ${library})
endfunction()

# Adds every tst_*.cpp of the calling folder as a test of the given library.
function(tonelith_add_tests library)
  file(GLOB tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} tst_*.cpp)
  foreach(file IN LISTS tests)
    get_filename_component(name ${file} NAME_WE)
    tonelith_add_test(${name} ${library})
  endforeach()
endfunction()
