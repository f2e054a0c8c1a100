' Pick cycles from a script: ShowPik without a connection, the chosen row
' read back with literals and with variables. msgbox_watch answers the
' message boxes and picks the first row of the dialog beside this script.
Option Explicit

Dim failures
failures = 0

Sub Check(name, cond, detail)
  If cond Then
    WScript.Echo "ok " & name
  Else
    WScript.Echo "not ok " & name & ": " & detail
    failures = failures + 1
  End If
End Sub

Dim p, c, r, i, t
Set p = CreateObject("prjjPIK.PIK")
p.AddHeader 0, "Code", 975
p.PikSQL = "SELECT code, name, city FROM customers ORDER BY code"
p.PikTitle = "Script pick"

r = p.ShowPik
Check "ShowPik without a connection ends as a cancel", r = False And p.Cancel = True, r & " " & p.Cancel
t = p.SelectedText(0)
Check "reading the row of a cancelled pick gives an empty text", t = "", t

Set c = CreateObject("ADODB.Connection")
c.ConnectionString = "Data Source=pik"
c.Open "Data Source=pik"
p.ActiveConnection c
i = 1
t = "Name"
Dim w
w = 2400
p.AddHeader i, t, w
r = p.ShowPik
Check "ShowPik picks the first row", r = True And p.Cancel = False And p.EmptyList = False, r & " " & p.Cancel & " " & p.EmptyList
Check "SelectedText(0)", p.SelectedText(0) = "A1", p.SelectedText(0)
i = 1
Check "SelectedText(variable)", p.SelectedText(i) = "Alpha", p.SelectedText(i)
i = 2
Check "SelectedText of the column titled by its field", p.SelectedText(i) = "Oslo", p.SelectedText(i)

WScript.Quit failures
