; The Windows installer: a 64-bit, per-user install that needs no administrator rights.
; makensis -DVERSION=1.0.2 -DSTAGE=<program folder> -DUNINSTALLER=<Uninstall.exe>
;          -DOUTFILE=<setup.exe> -DICON=<.ico> -DWIZARD_BITMAP=<.bmp> -DSIZE_KB=<size>
; UNINSTALLER is made first from uninstaller.nsi, so it carries its own version information.
; /PATH and /NOPATH on the command line choose the PATH component, in a silent install too;
; without either it stays as the last install left it (off on a first install).
; A 64-bit installer and uninstaller: they run where the programs do, Wine's 64-bit
; prefixes included.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "TalvornSetup.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\talvorn-config"
InstallDirRegKey HKCU "${SETTINGS_KEY}" "InstallDir"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "LegalCopyright" "TALVORN"

!define MUI_FINISHPAGE_RUN "$INSTDIR\talvorn-config.exe"
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

!insertmacro TALVORN_USER_PATH_FUNCTIONS ""

Section "${PRODUCT}" SectionProgram
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  File "${UNINSTALLER}"

  CreateDirectory "$SMPROGRAMS\TALVORN"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\talvorn-config.exe" "" "$INSTDIR\talvorn-config.exe" 0

  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "TALVORN"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\talvorn-config.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

; Off unless asked for: it changes every console the user opens, and the window needs none of
; it. A PATH it cannot rewrite whole is left as it is and the install fails with exit status 2.
Section /o "Add talvorn-cli to my PATH" SectionUserPath
  Call ReadUserPath
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "Your PATH could not be read whole, so it was left as it is." /SD IDOK
    Abort "PATH left as it is: it could not be read whole"
  ${EndIf}
  Call UserPathWithoutInstallFolder
  ${If} $R4 > 0
    DetailPrint "$INSTDIR is on your PATH already"
    Return
  ${EndIf}
  ; "a;b;" takes the folder without a second ";".
  ${If} $R0 == ""
    StrCpy $R3 "$INSTDIR"
  ${Else}
    StrCpy $R1 $R0 "" -1
    StrCpy $R3 "$R0;$INSTDIR"
    ${If} $R1 == ";"
      StrCpy $R3 "$R0$INSTDIR"
    ${EndIf}
  ${EndIf}
  StrLen $R1 $R3
  ${If} $R1 >= ${PATH_MAX_CHARS}
    MessageBox MB_ICONSTOP "Your PATH is too long to take $INSTDIR; it was left as it is." /SD IDOK
    Abort "PATH left as it is: too long to take $INSTDIR"
  ${EndIf}
  ClearErrors
  WriteRegExpandStr HKCU "Environment" "Path" "$R3"
  WriteRegDWORD HKCU "${SETTINGS_KEY}" "${PATH_ADDED_VALUE}" 1
  ${If} ${Errors}
    MessageBox MB_ICONSTOP "$INSTDIR could not be added to your PATH." /SD IDOK
    Abort "PATH not changed"
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  DetailPrint "$INSTDIR added to your PATH"
SectionEnd

; Unticked on a new install: what an earlier one added goes again.
Section "-UserPathOff"
  ${IfNot} ${SectionIsSelected} ${SectionUserPath}
    Call RemoveInstallFolderFromUserPath
    ${If} ${Errors}
      MessageBox MB_ICONSTOP "$INSTDIR could not be taken off your PATH." /SD IDOK
      Abort "PATH left as it is"
    ${EndIf}
  ${EndIf}
SectionEnd

Function .onInit
  SetShellVarContext current
  ReadRegDWORD $0 HKCU "${SETTINGS_KEY}" "${PATH_ADDED_VALUE}"
  ${If} $0 == 1
    !insertmacro SelectSection ${SectionUserPath}
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionUserPath}
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NOPATH" $1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SectionUserPath}
  ${EndIf}
FunctionEnd
