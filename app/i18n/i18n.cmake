# The texts in English and Swedish: id-based Qt Linguist sources, compiled to
# .qm by lrelease at build time and carried in brannoc_core as resources under
# ":/i18n". Included from app/CMakeLists.txt once brannoc_core exists.
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(brannoc_ts_files
  ${CMAKE_CURRENT_LIST_DIR}/brannoc_en.ts
  ${CMAKE_CURRENT_LIST_DIR}/brannoc_sv.ts)
set_source_files_properties(${brannoc_ts_files} PROPERTIES OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/i18n)
qt_add_lrelease(brannoc_core
  TS_FILES ${brannoc_ts_files}
  OPTIONS -idbased -silent
  QM_FILES_OUTPUT_VARIABLE brannoc_qm_files)
qt_add_resources(brannoc_core brannoc_texts
  PREFIX /i18n
  BASE ${CMAKE_CURRENT_BINARY_DIR}/i18n
  FILES ${brannoc_qm_files})

# The id check: every language carries the same ids with the same parameters.
add_library(brannoc_ts_id_check STATIC
  ${CMAKE_CURRENT_LIST_DIR}/check/ts_id_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check/ts_id_check.h)
target_include_directories(brannoc_ts_id_check PUBLIC ${CMAKE_CURRENT_LIST_DIR}/check)
target_link_libraries(brannoc_ts_id_check PUBLIC Qt6::Core)

if(BRANNOC_BUILD_TESTS)
  add_executable(ts_id_check ${CMAKE_CURRENT_LIST_DIR}/check/ts_id_check_main.cpp)
  target_link_libraries(ts_id_check PRIVATE brannoc_ts_id_check)
  add_test(NAME app_i18n_same_ids
    COMMAND ts_id_check ${brannoc_ts_files})
  # The check must fail on a small Swedish file that lacks one English id.
  set(brannoc_fixture_ts_files
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/i18n/fixtures/texts/brannoc_en.ts
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/i18n/fixtures/texts/brannoc_sv.ts)
  add_test(NAME app_i18n_same_ids_fails_on_missing_id
    COMMAND ts_id_check ${brannoc_fixture_ts_files})
  set_tests_properties(app_i18n_same_ids app_i18n_same_ids_fails_on_missing_id PROPERTIES LABELS app_i18n)
  set_tests_properties(app_i18n_same_ids_fails_on_missing_id PROPERTIES WILL_FAIL TRUE)
  brannoc_give_tests_home(app_i18n_same_ids app_i18n_same_ids_fails_on_missing_id)
  if(TARGET app_ui_tests)
    # The same small pair compiled for the lookup tests (the English fallback).
    set_source_files_properties(${brannoc_fixture_ts_files} PROPERTIES
      OUTPUT_LOCATION ${CMAKE_CURRENT_BINARY_DIR}/i18n_fixture)
    qt_add_lrelease(app_ui_tests
      TS_FILES ${brannoc_fixture_ts_files}
      OPTIONS -idbased -silent
      NO_GLOBAL_TARGET
      QM_FILES_OUTPUT_VARIABLE brannoc_fixture_qm_files)
    qt_add_resources(app_ui_tests brannoc_fixture_texts
      PREFIX /i18n_fixture
      BASE ${CMAKE_CURRENT_BINARY_DIR}/i18n_fixture
      FILES ${brannoc_fixture_qm_files})
    target_link_libraries(app_ui_tests PRIVATE brannoc_ts_id_check)
    brannoc_build_paths(app_ui_tests sourceDir ${PROJECT_SOURCE_DIR})
  endif()
endif()
