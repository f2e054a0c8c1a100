' Picks a customer with the PIK control and prints the chosen row, then
' shows how a query without rows ends.
'
'   cscript //nologo pick_customer.vbs ["<ADO connection string>"]
'
' The connection string defaults to the ODBC data source "pik" (see
' ..\README.md). Prints "Done" as its last line when everything ran.
Option Explicit

Function YesNo(b)
  If b Then YesNo = "True" Else YesNo = "False"
End Function

Dim connStr, conn, pik, result
connStr = "Data Source=pik"
If WScript.Arguments.Count > 0 Then connStr = WScript.Arguments(0)

' The application's own connection: PIK opens none.
Set conn = CreateObject("ADODB.Connection")
conn.ConnectionString = connStr
conn.Open connStr

Set pik = CreateObject("prjjPIK.PIK")
pik.ActiveConnection conn
pik.PikTitle = "Pick a customer"
pik.PikSQL = "SELECT code, name, city FROM customers ORDER BY code"
pik.PikHeight = 6000
pik.PikWidth = 12000  ' above the upper bound: kept at 10000
WScript.Echo "Size: " & pik.PikHeight & " x " & pik.PikWidth

' Column headers and widths in twips, one per field. Without any, PIK
' says so and shows the fields in columns of no width.
pik.AddHeader 0, "Code", 900
pik.AddHeader 1, "Name", 2400
pik.AddHeader 2, "City", 2000

result = pik.ShowPik
If pik.Cancel Then
  ' A cancel, and also a query that failed (it showed its own message).
  WScript.Echo "Nothing chosen: ShowPik " & YesNo(result) & ", EmptyList " & YesNo(pik.EmptyList)
Else
  WScript.Echo "Chosen: " & pik.SelectedText(0) & " | " & pik.SelectedText(1) & " | " & pik.SelectedText(2)
End If

' A query without rows shows no dialog: ShowPik is True, Cancel and
' EmptyList are True.
pik.PikSQL = "SELECT code, name, city FROM customers WHERE code = 'none'"
result = pik.ShowPik
WScript.Echo "No rows: ShowPik " & YesNo(result) & ", Cancel " & YesNo(pik.Cancel) & ", EmptyList " & YesNo(pik.EmptyList)

conn.Close
WScript.Echo "Done"
