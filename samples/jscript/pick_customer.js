// Picks a customer with the PIK control and prints the chosen row, then
// shows how a query without rows ends.
//
//   cscript //nologo pick_customer.js ["<ADO connection string>"]
//
// The connection string defaults to the ODBC data source "pik" (see
// ..\README.md). Prints "Done" as its last line when everything ran.
function yesNo(b) { return b ? "True" : "False"; }

var connStr = WScript.Arguments.length > 0 ? WScript.Arguments(0) : "Data Source=pik";

// The application's own connection: PIK opens none.
var conn = new ActiveXObject("ADODB.Connection");
conn.ConnectionString = connStr;
conn.Open(connStr);

var pik = new ActiveXObject("prjjPIK.PIK");
pik.ActiveConnection(conn);
pik.PikTitle = "Pick a customer";
pik.PikSQL = "SELECT code, name, city FROM customers ORDER BY code";
pik.PikHeight = 6000;
pik.PikWidth = 12000;  // above the upper bound: kept at 10000
WScript.Echo("Size: " + pik.PikHeight + " x " + pik.PikWidth);

// Column headers and widths in twips, one per field. Without any, PIK
// says so and shows the fields in columns of no width.
pik.AddHeader(0, "Code", 900);
pik.AddHeader(1, "Name", 2400);
pik.AddHeader(2, "City", 2000);

var result = pik.ShowPik();
if (pik.Cancel) {
  // A cancel, and also a query that failed (it showed its own message).
  WScript.Echo("Nothing chosen: ShowPik " + yesNo(result) + ", EmptyList " + yesNo(pik.EmptyList));
} else {
  WScript.Echo("Chosen: " + pik.SelectedText(0) + " | " + pik.SelectedText(1) + " | " + pik.SelectedText(2));
}

// A query without rows shows no dialog: ShowPik is true, Cancel and
// EmptyList are true.
pik.PikSQL = "SELECT code, name, city FROM customers WHERE code = 'none'";
result = pik.ShowPik();
WScript.Echo("No rows: ShowPik " + yesNo(result) + ", Cancel " + yesNo(pik.Cancel) + ", EmptyList " + yesNo(pik.EmptyList));

conn.Close();
WScript.Echo("Done");
