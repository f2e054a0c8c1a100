# Part of run.sh (sourced): the script and C++ clients, both bitnesses.

for bits in 32 64; do
  run_cases "vbs$bits" "$(wine_for "$bits")" cscript //nologo 'C:\tests32\members.vbs'
  run_cases "client$bits" "$(wine_for "$bits")" "C:\\tests$bits\\client_test.exe" "C:\\pik$bits\\PIK.ocx"
done
