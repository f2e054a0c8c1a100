-- The data of the ODBC tests and benchmarks on the PostgreSQL test server.
-- The items and row tables match what the SQLite tests build.
CREATE TABLE items (code varchar(10), name varchar(40), grp varchar(20), price numeric(10, 2));
INSERT INTO items VALUES ('A1', 'Apple', 'fruit', 0.5), ('B2', '  Banana split  ', NULL, 2.25),
  ('C3', 'Cherry', 'fruit', 3);
CREATE TABLE empty_items (code varchar(10), name varchar(40));

-- n, then texts a<n>, b<n>: 32,769 records, enough for every count.
CREATE TABLE big (n integer PRIMARY KEY, c0 varchar(12), c1 varchar(12));
INSERT INTO big SELECT i, 'a' || i, 'b' || i FROM generate_series(0, 32768) i;

-- The pick benchmark's 32,768 records of 4 columns.
CREATE TABLE data (code varchar(8), name varchar(40), city varchar(20), amount numeric(10, 2));
INSERT INTO data SELECT 'C' || lpad(i::text, 5, '0'), 'Customer number ' || i, 'City ' || (i % 97),
  (i * 37 % 10000) / 100.0 FROM generate_series(0, 32767) i;

-- Writable by the test role, to show that a read-only connection refuses it.
CREATE TABLE scratch (x integer);
GRANT INSERT, UPDATE, DELETE ON scratch TO pik_test;
