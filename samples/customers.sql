-- The samples' data: make a SQLite file from it (sqlite3 pik-sample.db < customers.sql)
-- and point an ODBC data source named "pik" at it through the SQLite ODBC driver.
CREATE TABLE customers (code TEXT PRIMARY KEY, name TEXT NOT NULL, city TEXT);
INSERT INTO customers VALUES
  ('A1', 'Alpha', 'Oslo'),
  ('B2', 'Beta', NULL),
  ('C3', ' Gamma Ray ', 'Rome'),
  ('D4', 'Delta', 'Lima'),
  ('E5', 'Epsilon', 'Kyiv');
