# Part of run.sh (sourced): the script and C++ clients, both bitnesses.

for bits in 32 64; do
  run_cases "vbs$bits" "$(wine_for "$bits")" cscript //nologo 'C:\tests32\members.vbs'
  run_cases "client$bits" "$(wine_for "$bits")" "C:\\tests$bits\\client_test.exe" "C:\\pik$bits\\PIK.ocx"
done

# ---------------------------------------------------------------- data
# A real SQLite database behind an ODBC data source that Wine's ODBC reaches
# through unixODBC.
DB=$WORK/pik.db
rm -f "$DB"
sqlite3 "$DB" <<'SQL'
CREATE TABLE customers (code TEXT, name TEXT, city TEXT);
INSERT INTO customers VALUES ('A1', 'Alpha', 'Oslo'), ('B2', 'Beta', NULL), ('C3', ' Gamma Ray ', 'Rome'),
  ('D4', 'Delta', 'Lima'), ('E5', 'Epsilon', 'Kyiv');
CREATE TABLE empty_t (code TEXT, name TEXT);
CREATE TABLE big32768 (n INTEGER, label TEXT);
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 32768)
  INSERT INTO big32768 SELECT n, 'label ' || n FROM k;
CREATE TABLE big32769 (n INTEGER, label TEXT);
INSERT INTO big32769 SELECT * FROM big32768;
INSERT INTO big32769 VALUES (32769, 'label 32769');
CREATE TABLE big32767 AS SELECT * FROM big32768 WHERE n < 32768;
-- Rows in scripts beyond the list font's own, by code point; the first is
-- an unassigned character that no font has.
CREATE TABLE intl (k INTEGER, label TEXT);
INSERT INTO intl VALUES (1, char(888)),
  (2, 'Alpha'),
  (3, char(20013, 25991, 32, 26085, 26412, 35486, 32, 54620, 44397, 50612)),
  (4, char(1575, 1604, 1593, 1585, 1576, 1610, 1577)),
  (5, char(1506, 1489, 1512, 1497, 1514)),
  (6, char(9748, 9749, 9992, 9731));
SQL
cat > "$WORK/odbc.ini" <<EOF2
[pik]
Driver=SQLite3
Database=$DB
EOF2
export ODBCINI=$WORK/odbc.ini

# Wine's ADO objects answer dispatch calls only with their type library
# registered as version 1.0.
if "$WINE32" 'C:\tests32\ado_stamp.exe' 'C:\Program Files (x86)\Common Files\System\ADO\msado15.dll' 'C:\tests32\ado10.tlb' &&
   "$WINE64" 'C:\tests64\ado_stamp.exe' 'C:\Program Files\Common Files\System\ADO\msado15.dll' 'C:\tests64\ado10.tlb'; then
  ok "[setup] ADO's type library registered as 1.0"
else
  notok "[setup] ADO's type library registered as 1.0"
fi

# Cycles against Wine's own ADO first, then against the test recordset.
for bits in 32 64; do
  run_cases "wineado$bits" "$(wine_for "$bits")" "C:\\tests$bits\\cycle_test.exe" wineado pik
done

RS='{00000535-0000-0010-8000-00AA006D2EA4}'
wine reg add "HKCR\\CLSID\\$RS\\InprocServer32" /ve /d 'C:\tests32\odbc_recordset.dll' /f /reg:32 >/dev/null
wine reg add "HKCR\\CLSID\\$RS\\InprocServer32" /v ThreadingModel /d Apartment /f /reg:32 >/dev/null
wine reg add "HKCR\\CLSID\\$RS\\InprocServer32" /ve /d 'C:\tests64\odbc_recordset.dll' /f /reg:64 >/dev/null
wine reg add "HKCR\\CLSID\\$RS\\InprocServer32" /v ThreadingModel /d Apartment /f /reg:64 >/dev/null

for bits in 32 64; do
  run_cases "cycles$bits" "$(wine_for "$bits")" "C:\\tests$bits\\cycle_test.exe" rows pik
done

# Script cycles: msgbox_watch plays the user beside cscript.
for bits in 32 64; do
  rm -f "$C/tests32/boxes.log" "$C/tests32/stop"
  "$WINE32" 'C:\tests32\msgbox_watch.exe' 'C:\tests32\boxes.log' 'C:\tests32\stop' 120 pick &
  watcher=$!
  sleep 1
  run_cases "vbscycle$bits" "$(wine_for "$bits")" cscript //nologo 'C:\tests32\cycles.vbs'
  touch "$C/tests32/stop"
  wait "$watcher"
  # The boxes carry the host program's name, which for Wine's script host
  # is "cscript".
  compare_in_order "[vbscycle$bits] the message boxes and the dialog, in order, with their styles, titled with the host's name" \
    "$(printf '%s\n' '0|cscript|Active Connection may not be initialised or SQL Query may be wrong.' \
        '0|cscript|Cannot access value if PIK is cancelled' 'dialog|Script pick|5')" \
    "$(tr -d '\r' < "$C/tests32/boxes.log" 2>/dev/null)"
done
