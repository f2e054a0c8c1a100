' Every member of prjjPIK.PIK, late-bound from a script, with literals and
' with variables (which a script passes by reference, as variants).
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

' Runs nothing itself: reads what the last statement left in Err.
Function ErrText()
  ErrText = "Err " & Err.Number & " " & Err.Description
End Function

Dim p, q, v, i, s, w, r
Set p = CreateObject("prjjPIK.PIK")
Check "create by ProgID", IsObject(p), "no object"

' ---- defaults of a new control
Check "new control: PikHeight 5000, PikWidth 5000", p.PikHeight = 5000 And p.PikWidth = 5000, p.PikHeight & " x " & p.PikWidth
Check "new control: Cancel and EmptyList False", p.Cancel = False And p.EmptyList = False, p.Cancel & " " & p.EmptyList
Check "new control: empty texts", p.PikTitle = "" And p.PikSQL = "" And p.Caption = "", "not empty"
Check "results are typed: Integer, Boolean, String", _
  TypeName(p.PikHeight) = "Integer" And TypeName(p.Cancel) = "Boolean" And TypeName(p.PikTitle) = "String", _
  TypeName(p.PikHeight) & " " & TypeName(p.Cancel) & " " & TypeName(p.PikTitle)

' ---- texts, by literal and by variable
p.PikTitle = "Pick a customer"
p.PikSQL = "SELECT Code, Name FROM Customers"
p.Caption = "Customers"
Check "text properties from literals", p.PikTitle = "Pick a customer" And p.PikSQL = "SELECT Code, Name FROM Customers" And p.Caption = "Customers", p.PikTitle & "|" & p.PikSQL & "|" & p.Caption
s = "From a variable"
p.PikTitle = s
Check "text property from a variable", p.PikTitle = "From a variable", p.PikTitle
p.Caption = 42
Check "a number given to a text property becomes text", p.Caption = "42", p.Caption

' ---- sizes: numbers, texts, clamping, conversion errors
Dim sizes, row
' value given, property, expected value, expected error
sizes = Array( _
  Array(6000, "PikHeight", 6000, 0), _
  Array("6500", "PikHeight", 6500, 0), _
  Array(9000, "PikHeight", 8000, 0), _
  Array("100", "PikHeight", 5000, 0), _
  Array("abc", "PikHeight", 5000, 13), _
  Array("40000", "PikHeight", 5000, 6), _
  Array(8000, "PikWidth", 8000, 0), _
  Array("9500", "PikWidth", 9500, 0), _
  Array(12000, "PikWidth", 10000, 0), _
  Array("", "PikWidth", 10000, 13), _
  Array(-40000, "PikWidth", 10000, 6))
For Each row In sizes
  If row(1) = "PikHeight" Then p.PikHeight = 5000 Else p.PikWidth = 7000
  On Error Resume Next
  Err.Clear
  If row(1) = "PikHeight" Then p.PikHeight = row(0) Else p.PikWidth = row(0)
  Dim got, num
  num = Err.Number
  On Error GoTo 0
  If row(1) = "PikHeight" Then got = p.PikHeight Else got = p.PikWidth
  Dim expectVal
  expectVal = row(2)
  If row(3) <> 0 Then
    If row(1) = "PikHeight" Then expectVal = 5000 Else expectVal = 7000
  End If
  Check row(1) & " = " & TypeName(row(0)) & " " & row(0), num = row(3) And got = expectVal, _
    "error " & num & " (want " & row(3) & "), value " & got & " (want " & expectVal & ")"
Next
v = "7200"
p.PikWidth = v
Check "PikWidth from a text variable", p.PikWidth = 7200, p.PikWidth

' ---- errors carry their number and description
Set q = CreateObject("prjjPIK.PIK")
On Error Resume Next
Err.Clear
r = q.SelectedText(0)
Check "SelectedText(0) on a new control: Err.Number 9", Err.Number = 9, ErrText()
Check "and its description", Err.Description = "Subscript out of range", ErrText()
Err.Clear
i = 0
r = q.SelectedText(i)
Check "SelectedText(variable) on a new control: Err.Number 9", Err.Number = 9, ErrText()
Err.Clear
r = q.SelectedText("zero")
Check "SelectedText(non-number): Err.Number 13", Err.Number = 13, ErrText()
On Error GoTo 0

' ---- AddHeader with literals and with variables
On Error Resume Next
Err.Clear
q.AddHeader 0, "Code", 975
Check "AddHeader with literals", Err.Number = 0, ErrText()
Err.Clear
i = 1: s = "Name": w = 2400
q.AddHeader i, s, w
Check "AddHeader with variables", Err.Number = 0, ErrText()
Check "AddHeader leaves the variables as they were", i = 1 And s = "Name" And w = 2400, i & " " & s & " " & w
Err.Clear
q.AddHeader -1, "Bad", 100
Check "AddHeader(-1): Err.Number 9", Err.Number = 9, ErrText()
Err.Clear
q.AddHeader "x", "Bad", 100
Check "AddHeader with a column that is no number: Err.Number 13", Err.Number = 13, ErrText()
Err.Clear
q.AddHeader 2, "Wide", 70000
Check "AddHeader with a width out of range: Err.Number 6", Err.Number = 6, ErrText()
On Error GoTo 0

' ---- ActiveConnection: Nothing, a foreign object, an ADO connection
On Error Resume Next
Err.Clear
q.ActiveConnection Nothing
Check "ActiveConnection Nothing", Err.Number = 0, ErrText()
Err.Clear
q.ActiveConnection CreateObject("Scripting.Dictionary")
Check "ActiveConnection with an object that is no ADO connection: Err.Number 13", Err.Number = 13, ErrText()
Err.Clear
Dim conn
Set conn = CreateObject("ADODB.Connection")
q.ActiveConnection conn
Check "ActiveConnection with an ADO connection (a variable)", Err.Number = 0, ErrText()
On Error GoTo 0

' ---- members that do not exist, and no default member
On Error Resume Next
Err.Clear
r = q.NoSuchMember
Check "unknown member: Err.Number 438", Err.Number = 438, ErrText()
Err.Clear
r = q
Check "no default member", Err.Number <> 0, "the object has a value"
On Error GoTo 0

' ---- PropPik: creatable, with an empty interface
Dim pp
Set pp = CreateObject("prjjPIK.PropPik")
Check "PropPik by ProgID", IsObject(pp), "no object"
On Error Resume Next
Err.Clear
r = pp.PikTitle
Check "PropPik has no members", Err.Number = 438, ErrText()
On Error GoTo 0

WScript.Quit failures
