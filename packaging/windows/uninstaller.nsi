; Uninstall.exe, made before the installer, which packs it.
; makensis -DVERSION=1.0.2 -DFILES=<files.nsh> -DOUTFILE=<Uninstall.exe> -DICON=<.ico>
;          -DWIZARD_BITMAP=<.bmp>
; FILES holds the Delete and RMDir lines of exactly what the installer puts into $INSTDIR, so
; the uninstaller removes those and nothing else: data files the user saved beside the
; program and the parameter file in the profile stay.
;
; NSIS's own uninstaller copies itself to the temporary folder, starts the copy and ends at
; once, so whoever started it cannot wait for it. Uninstall.exe is therefore a small program
; that writes that uninstaller into its temporary folder, runs it on $EXEDIR with the same
; switches, waits for it and ends with its exit status. Windows keeps the file of a program
; while it runs, so Uninstall.exe itself, and then the folder when nothing else is left in
; it, are removed a moment after it ends, by the uninstaller started once more with
; /REMOVE-LAUNCHER.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "TalvornSetup.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} uninstaller"
VIAddVersionKey "LegalCopyright" "TALVORN"

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

!insertmacro TALVORN_USER_PATH_FUNCTIONS "un."

; Uninstall.exe as started: it never shows a page of its own.
Function .onInit
  ${GetParameters} $0
  InitPluginsDir
  ClearErrors
  WriteUninstaller "$PLUGINSDIR\Uninstall.exe"
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "The uninstaller could not be written to $PLUGINSDIR." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ; _?= last: NSIS takes the folder from it and runs that file in place.
  ClearErrors
  ExecWait '"$PLUGINSDIR\Uninstall.exe" $0 _?=$EXEDIR' $1
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "The uninstaller could not be started from $PLUGINSDIR." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  ${If} $1 == 0
    Exec '"$PLUGINSDIR\Uninstall.exe" /REMOVE-LAUNCHER _?=$EXEDIR'
  ${EndIf}
  SetErrorLevel $1
  Quit
FunctionEnd

Section
SectionEnd

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVE-LAUNCHER" $1
  ${If} ${Errors}
    Return
  ${EndIf}
  ; Uninstall.exe's file can go once it has ended: waited for up to 30 s.
  ${For} $1 1 300
    ClearErrors
    Delete "$INSTDIR\Uninstall.exe"
    ${IfNot} ${Errors}
      ${ExitFor}
    ${EndIf}
    Sleep 100
  ${Next}
  RMDir "$INSTDIR"
  Quit
FunctionEnd

Section "Uninstall"
  !include "${FILES}"
  ; Only when empty: whatever the user keeps in the folder stays, and so does the folder.
  ; Uninstall.exe, still running, keeps it until /REMOVE-LAUNCHER's turn.
  RMDir "$INSTDIR"

  Delete "${SHORTCUT}"
  RMDir "$SMPROGRAMS\TALVORN"
  Call un.RemoveInstallFolderFromUserPath
  ${If} ${Errors}
    MessageBox MB_ICONEXCLAMATION "$INSTDIR could not be taken off your PATH." /SD IDOK
    SetErrorLevel 2
  ${EndIf}
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\TALVORN"
SectionEnd
