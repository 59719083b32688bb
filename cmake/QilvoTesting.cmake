# How every test and benchmark program is added: one program per source file
# (test sources mirror the folders they test), linked with what the tests
# share (qilvo_testing) and told where the sources are (QILVO_SOURCE_DIR).
#
#   qilvo_test(NAME SOURCES file... [LIBS lib...] [CORPUS] [QT]
#              [LABELS label...] [DEFINITIONS def...] [DEPENDS target...])
#   qilvo_bench(NAME SOURCES file... [LIBS lib...] [DEFINITIONS def...] [DEPENDS target...])
#
# The ctest name is NAME, and each test is labelled with its folder under
# tests/ (ctest -L cli) and with LABELS.
#   CORPUS       a suite over the real articles: built only when
#                QILVO_CORPUS_DIR is set, which it is told, and labelled "corpus".
#   QT           a QTest program: moc runs over it, it links Qt6::Test instead
#                of GoogleTest's main, and runs without a display (offscreen).
#   DEFINITIONS  compile definitions, generator expressions allowed
#                (QILVO_CLI_PATH="$<TARGET_FILE:qilvo-cli>").
#   DEPENDS      targets built before this one, such as a program it runs.
# Benchmarks are always told QILVO_CORPUS_DIR (empty without a corpus) and
# are never run by ctest.

# What tests and benchmarks have in common.
function(_qilvo_test_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS} qilvo_testing)
  target_compile_definitions(${name} PRIVATE QILVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ${P_DEFINITIONS})
  if(P_DEPENDS)
    add_dependencies(${name} ${P_DEPENDS})
  endif()
endfunction()

function(qilvo_test name)
  cmake_parse_arguments(T "CORPUS;QT" "" "SOURCES;LIBS;LABELS;DEFINITIONS;DEPENDS" ${ARGN})
  if(T_CORPUS AND NOT QILVO_CORPUS_DIR)
    return()
  endif()
  set(definitions ${T_DEFINITIONS})
  get_filename_component(labels "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  list(APPEND labels ${T_LABELS})
  if(T_CORPUS)
    list(APPEND definitions QILVO_CORPUS_DIR="${QILVO_CORPUS_DIR}")
    list(APPEND labels corpus)
  endif()
  if(T_QT)
    set(libs Qt6::Test)
  else()
    set(libs GTest::gtest GTest::gtest_main)
  endif()
  _qilvo_test_program(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} ${libs}
                      DEFINITIONS ${definitions} DEPENDS ${T_DEPENDS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  if(T_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  endif()
endfunction()

function(qilvo_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  _qilvo_test_program(${name} SOURCES ${B_SOURCES}
                      LIBS ${B_LIBS} benchmark::benchmark benchmark::benchmark_main
                      DEFINITIONS QILVO_CORPUS_DIR="${QILVO_CORPUS_DIR}" ${B_DEFINITIONS}
                      DEPENDS ${B_DEPENDS})
endfunction()
