; The setup program of PIK: the 32-bit control, and on 64-bit Windows the
; 64-bit one beside it, each registered by its own registration entry point
; through the regsvr32 of its bitness; the reference, the samples, the
; client header and the type libraries; an entry under installed programs.
; A registration that fails takes the whole installation back. An older
; version is unregistered and replaced in its own folder.
;
;   makensis -DVERSION=1.1.0 -DSTAGE=<stage folder> -DOUTFILE=<setup.exe> pik.nsi
;
; The stage folder holds x86/, x64/, include/, docs/, samples/ and LICENSE.

Unicode true
!include x64.nsh
!include LogicLib.nsh

!ifndef VERSION | STAGE | OUTFILE
  !error "VERSION, STAGE and OUTFILE must be defined"
!endif

!define PRODUCT "PIK Control"
!define PUBLISHER "PIK Developers"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\PIK"
; The exit status of a setup or uninstall that failed (NSIS's own for an
; aborted installation).
!define EXIT_FAILED 2

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\PIK"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) the PIK authors. MIT licence."
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"

LicenseData "${STAGE}\LICENSE"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Dir64      ; the 64-bit control's folder; empty on 32-bit Windows
Var OldDir     ; the folder of an installed version, or empty

; ------------------------------------------------------------ registration

; regsvr32 of the given bitness on the given file; $0 is its exit status.
!macro RegSvr BITS ARGS FILE
  !if ${BITS} == 64
    ${DisableX64FSRedirection}
    ExecWait '"$WINDIR\System32\regsvr32.exe" /s ${ARGS} "${FILE}"' $0
    ${EnableX64FSRedirection}
  !else
    ; From this 32-bit program the system folder is the 32-bit one.
    ExecWait '"$SYSDIR\regsvr32.exe" /s ${ARGS} "${FILE}"' $0
  !endif
!macroend

!macro RemoveFiles DIR
  Delete "${DIR}\PIK.ocx"
  Delete "${DIR}\PIK.tlb"
!macroend

; Everything that an installation writes into the 32-bit folder besides the
; control; shared by a failed setup and the uninstaller.
!macro RemoveKit DIR
  !insertmacro RemoveFiles "${DIR}"
  Delete "${DIR}\LICENSE.txt"
  Delete "${DIR}\uninstall.exe"
  RMDir /r "${DIR}\include"
  RMDir /r "${DIR}\docs"
  RMDir /r "${DIR}\samples"
  RMDir "${DIR}"
!macroend

Function .onInit
  SetShellVarContext all
  ReadRegStr $OldDir HKLM "${UNINST_KEY}" "InstallLocation"
  ${If} $OldDir != ""
    StrCpy $INSTDIR $OldDir
  ${EndIf}
  StrCpy $Dir64 ""
  ${If} ${RunningX64}
    StrCpy $Dir64 "$PROGRAMFILES64\PIK"
  ${EndIf}
FunctionEnd

Section "PIK Control"
  ; An older version first gives up its registration; its files are
  ; replaced below.
  ${If} $OldDir != ""
    DetailPrint "Unregistering the installed version in $OldDir"
    ${If} $Dir64 != ""
    ${AndIf} ${FileExists} "$Dir64\PIK.ocx"
      !insertmacro RegSvr 64 "/u" "$Dir64\PIK.ocx"
    ${EndIf}
    ${If} ${FileExists} "$OldDir\PIK.ocx"
      !insertmacro RegSvr 32 "/u" "$OldDir\PIK.ocx"
    ${EndIf}
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=PIK.ocx" "${STAGE}\x86\PIK.ocx"
  File "/oname=PIK.tlb" "${STAGE}\x86\PIK.tlb"
  File "/oname=LICENSE.txt" "${STAGE}\LICENSE"
  SetOutPath "$INSTDIR\include"
  File "${STAGE}\include\*.*"
  SetOutPath "$INSTDIR\docs"
  File /r "${STAGE}\docs\*.*"
  SetOutPath "$INSTDIR\samples"
  File /r "${STAGE}\samples\*.*"
  ${If} $Dir64 != ""
    SetOutPath "$Dir64"
    File "/oname=PIK.ocx" "${STAGE}\x64\PIK.ocx"
    File "/oname=PIK.tlb" "${STAGE}\x64\PIK.tlb"
  ${EndIf}
  SetOutPath "$INSTDIR"

  DetailPrint "Registering the 32-bit control"
  !insertmacro RegSvr 32 "" "$INSTDIR\PIK.ocx"
  ${If} $0 != 0
    DetailPrint "The 32-bit control's registration failed ($0)"
    Call Rollback
  ${EndIf}
  ${If} $Dir64 != ""
    DetailPrint "Registering the 64-bit control"
    !insertmacro RegSvr 64 "" "$Dir64\PIK.ocx"
    ${If} $0 != 0
      DetailPrint "The 64-bit control's registration failed ($0)"
      !insertmacro RegSvr 32 "/u" "$INSTDIR\PIK.ocx"
      Call Rollback
    ${EndIf}
  ${EndIf}

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
SectionEnd

; A registration failed: what this setup wrote goes (the failed library took
; its own registration back already), and the setup ends with a failure.
; An older version's files were overwritten, so its entry goes too.
Function Rollback
  ; A folder that is the current one cannot be removed.
  SetOutPath "$TEMP"
  !insertmacro RemoveKit "$INSTDIR"
  ${If} $Dir64 != ""
    !insertmacro RemoveFiles "$Dir64"
    RMDir "$Dir64"
  ${EndIf}
  DeleteRegKey HKLM "${UNINST_KEY}"
  SetErrorLevel ${EXIT_FAILED}
  MessageBox MB_ICONSTOP|MB_OK "PIK Control could not be registered; nothing was installed." /SD IDOK
  Quit
FunctionEnd

; --------------------------------------------------------------- uninstall

Function un.onInit
  SetShellVarContext all
  StrCpy $Dir64 ""
  ${If} ${RunningX64}
    StrCpy $Dir64 "$PROGRAMFILES64\PIK"
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ${If} $Dir64 != ""
  ${AndIf} ${FileExists} "$Dir64\PIK.ocx"
    !insertmacro RegSvr 64 "/u" "$Dir64\PIK.ocx"
    !insertmacro RemoveFiles "$Dir64"
    RMDir "$Dir64"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\PIK.ocx"
    !insertmacro RegSvr 32 "/u" "$INSTDIR\PIK.ocx"
  ${EndIf}
  !insertmacro RemoveKit "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
