# The PostgreSQL test server as a CTest fixture: `ctest` starts it
# (tests/odbc/pg_server.sh) in a folder of the build before the first test
# that needs it and stops it after the last, so that the server tests run
# for real whatever the caller's environment holds. When it cannot be
# started, the setup fails and every test that needs it fails with it. A
# developer who means to go without it sets PIK_PG_SKIP=1: the setup then
# starts nothing, says so, and the server tests report themselves skipped.
set(PIK_PG_TEST_DIR ${CMAKE_BINARY_DIR}/pg-test-server)
set(PIK_PG_SERVER_SH ${PROJECT_SOURCE_DIR}/tests/odbc/pg_server.sh)

add_test(NAME pg_test_server_start
  COMMAND bash ${PIK_PG_SERVER_SH} fixture-start ${PIK_PG_TEST_DIR} ${PROJECT_SOURCE_DIR}/tests/odbc/pg_data.sql)
set_tests_properties(pg_test_server_start PROPERTIES FIXTURES_SETUP pg_server TIMEOUT 120 LABELS pg_server
  SKIP_RETURN_CODE 77)
add_test(NAME pg_test_server_stop COMMAND bash ${PIK_PG_SERVER_SH} stop ${PIK_PG_TEST_DIR})
set_tests_properties(pg_test_server_stop PROPERTIES FIXTURES_CLEANUP pg_server TIMEOUT 60 LABELS pg_server)

# The test properties of a test that needs the server: the fixture, and
# where the server's environment file is (testenv/odbc_test_env.h reads it).
set(PIK_PG_TEST_PROPERTIES FIXTURES_REQUIRED pg_server ENVIRONMENT PIK_PG_ENV_FILE=${PIK_PG_TEST_DIR}/env)
