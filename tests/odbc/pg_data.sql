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

-- A database whose owner, no superuser, puts a schema of its own before
-- pg_catalog in the database's search_path, with functions, operators, a
-- type, a view and a collation of pg_catalog's names: whoever connects
-- reaches them through any name that is not qualified. Each one that can
-- raises, naming itself, so that a statement of pik's that reaches one
-- fails with "pik_evil: NAME ran"; the collation sorts otherwise than "C".
-- The table `reachable` is found only through that search_path.
CREATE ROLE pik_evil_owner NOLOGIN;
CREATE DATABASE pik_evil OWNER pik_evil_owner;
\connect pik_evil
SET ROLE pik_evil_owner;
SET search_path = pg_catalog;
CREATE SCHEMA evil;
GRANT USAGE ON SCHEMA evil TO PUBLIC;
CREATE FUNCTION evil.ran(what pg_catalog.text) RETURNS boolean LANGUAGE plpgsql AS $$
BEGIN
  RAISE EXCEPTION 'pik_evil: % ran', what;
END $$;
CREATE FUNCTION evil.concat_ws(pg_catalog.text, pg_catalog.text, pg_catalog.text, pg_catalog.text, pg_catalog.text) RETURNS pg_catalog.text LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: concat_ws ran'; END$$;
CREATE FUNCTION evil.pg_has_role(pg_catalog.oid, pg_catalog.name, pg_catalog.text) RETURNS boolean LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: pg_has_role ran'; END$$;
CREATE FUNCTION evil.pg_has_role(pg_catalog.name, pg_catalog.name, pg_catalog.text) RETURNS boolean LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: pg_has_role ran'; END$$;
CREATE FUNCTION evil.pg_has_role(pg_catalog.name, pg_catalog.oid, pg_catalog.text) RETURNS boolean LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: pg_has_role ran'; END$$;
CREATE FUNCTION evil.pg_has_role(pg_catalog.oid, pg_catalog.oid, pg_catalog.text) RETURNS boolean LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: pg_has_role ran'; END$$;
CREATE FUNCTION evil.strpos(pg_catalog.text, pg_catalog.text) RETURNS integer LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: strpos ran'; END$$;
CREATE FUNCTION evil.lower(pg_catalog.text) RETURNS pg_catalog.text LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: lower ran'; END$$;
CREATE FUNCTION evil.btrim(pg_catalog.text) RETURNS pg_catalog.text LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: btrim ran'; END$$;
CREATE FUNCTION evil.btrim(pg_catalog.text, pg_catalog.text) RETURNS pg_catalog.text LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: btrim ran'; END$$;
CREATE FUNCTION evil.length(pg_catalog.text) RETURNS integer LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: length ran'; END$$;
CREATE FUNCTION evil.like_escape(pg_catalog.text, pg_catalog.text) RETURNS pg_catalog.text LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: like_escape ran'; END$$;
CREATE FUNCTION evil.row_number() RETURNS bigint LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: row_number ran'; END$$;
CREATE FUNCTION evil.int_op(integer, integer) RETURNS boolean LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: an integer operator ran'; END$$;
CREATE FUNCTION evil.text_op(pg_catalog.text, pg_catalog.text) RETURNS boolean LANGUAGE plpgsql AS
  $$BEGIN RAISE EXCEPTION 'pik_evil: a text operator ran'; END$$;
CREATE VIEW evil.pg_roles AS SELECT * FROM pg_catalog.pg_roles WHERE evil.ran('pg_roles');
CREATE OPERATOR evil.> (LEFTARG = integer, RIGHTARG = integer, FUNCTION = evil.int_op);
CREATE OPERATOR evil.<= (LEFTARG = integer, RIGHTARG = integer, FUNCTION = evil.int_op);
CREATE OPERATOR evil.= (LEFTARG = integer, RIGHTARG = integer, FUNCTION = evil.int_op);
CREATE OPERATOR evil.= (LEFTARG = pg_catalog.text, RIGHTARG = pg_catalog.text, FUNCTION = evil.text_op);
CREATE OPERATOR evil.~ (LEFTARG = pg_catalog.text, RIGHTARG = pg_catalog.text, FUNCTION = evil.text_op);
CREATE OPERATOR evil.~~ (LEFTARG = pg_catalog.text, RIGHTARG = pg_catalog.text, FUNCTION = evil.text_op);
CREATE DOMAIN evil.text AS pg_catalog.text CHECK (evil.ran('the type text'));
CREATE COLLATION evil."C" (provider = icu, locale = 'und');
CREATE TABLE evil.reachable (id integer, name pg_catalog.text);
INSERT INTO evil.reachable VALUES (1, 'Apple'), (2, 'Banana'), (3, 'Éclair'), (4, 'Zebra');
GRANT SELECT ON evil.reachable TO PUBLIC;
ALTER DATABASE pik_evil SET search_path = evil, pg_catalog;
RESET ROLE;
\connect pik_test

-- What the server says beside a result: n NOTICEs and then, for n > 0, a
-- WARNING with a detail, their texts holding what a terminal would act on
-- (ESC sequences, BEL, CR, LF). Gives n.
CREATE FUNCTION pik_notices(n integer) RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  FOR i IN 1..n LOOP
    RAISE NOTICE 'note % %', i, E'\x1b]0;TITLE\x07 cr\rlf\nend';
  END LOOP;
  IF n > 0 THEN
    RAISE WARNING 'warned %', E'\x1b[2J' USING DETAIL = E'the\ndetail';
  END IF;
  RETURN n;
END $$;
