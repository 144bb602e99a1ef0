; What the installer and the uninstaller share: the product's names and registry keys, and
; the user's own PATH (HKCU\Environment "Path", never the machine's).

!include "LogicLib.nsh"
!include "WinMessages.nsh"

!define PRODUCT "TALVORN Web Server Configuration"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\talvorn-config"
!define SETTINGS_KEY "Software\TALVORN\talvorn-config"
!define SHORTCUT "$SMPROGRAMS\TALVORN\${PRODUCT}.lnk"
; Set to 1 when the installer put $INSTDIR on the user's PATH: only then does the
; uninstaller take it off again.
!define PATH_ADDED_VALUE "AddedToUserPath"
; The longest Path read or written whole: a longer one could be cut short by NSIS's strings.
!define /math PATH_MAX_CHARS ${NSIS_MAX_STRLEN} - 2

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"

; UN is "" or "un.": each function exists once for the installer and once for the uninstaller.
!macro TALVORN_USER_PATH_FUNCTIONS UN
; $R0 = the user's Path as stored (REG_EXPAND_SZ, unexpanded), "" when there is none.
; The error flag says it cannot be rewritten safely: it is not a string, or it may be longer
; than an NSIS string holds and would be cut short.
Function ${UN}ReadUserPath
  ClearErrors
  ReadRegStr $R0 HKCU "Environment" "Path"
  ${If} ${Errors}
    StrCpy $R0 ""
    ; A missing value reads as an error too; a value that is there but unreadable is not ours
    ; to replace.
    StrCpy $R1 0
    ${Do}
      ClearErrors
      EnumRegValue $R2 HKCU "Environment" $R1
      ${If} ${Errors}
      ${OrIf} $R2 == ""
        ClearErrors
        ${ExitDo}
      ${EndIf}
      ${If} $R2 == "Path"
        SetErrors
        ${ExitDo}
      ${EndIf}
      IntOp $R1 $R1 + 1
    ${Loop}
  ${Else}
    StrLen $R1 $R0
    ${If} $R1 >= ${PATH_MAX_CHARS}
      SetErrors
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R3 = $R0 without its entries that name $INSTDIR (compared without case, with or without a
; trailing backslash, as Windows compares folders), the others exactly as they were;
; $R4 = how many there were.
Function ${UN}UserPathWithoutInstallFolder
  StrCpy $R3 ""
  StrCpy $R4 0
  StrCpy $R5 ""
  StrCpy $R9 "first"
  StrLen $R7 $R0
  ${For} $R6 0 $R7
    StrCpy $R8 $R0 1 $R6
    ${If} $R8 == ";"
    ${OrIf} $R6 == $R7
      ${If} $R5 == "$INSTDIR"
      ${OrIf} $R5 == "$INSTDIR\"
        IntOp $R4 $R4 + 1
      ${ElseIf} $R9 == "first"
        StrCpy $R3 "$R5"
        StrCpy $R9 ""
      ${Else}
        StrCpy $R3 "$R3;$R5"
      ${EndIf}
      StrCpy $R5 ""
    ${Else}
      StrCpy $R5 "$R5$R8"
    ${EndIf}
  ${Next}
FunctionEnd

; Takes $INSTDIR off the user's Path when the installer put it there; the error flag when
; the Path cannot be rewritten.
Function ${UN}RemoveInstallFolderFromUserPath
  ReadRegDWORD $R0 HKCU "${SETTINGS_KEY}" "${PATH_ADDED_VALUE}"
  ${If} $R0 != 1
    ClearErrors
    Return
  ${EndIf}
  Call ${UN}ReadUserPath
  ${If} ${Errors}
    Return
  ${EndIf}
  Call ${UN}UserPathWithoutInstallFolder
  ${If} $R4 > 0
    ClearErrors
    ${If} $R3 == ""
      DeleteRegValue HKCU "Environment" "Path"
    ${Else}
      WriteRegExpandStr HKCU "Environment" "Path" "$R3"
    ${EndIf}
    ${If} ${Errors}
      Return
    ${EndIf}
    ; Programs started from Explorer from now on see the new Path.
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
  DeleteRegValue HKCU "${SETTINGS_KEY}" "${PATH_ADDED_VALUE}"
  ClearErrors
FunctionEnd
!macroend
