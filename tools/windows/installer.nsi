; The Windows installer of one kit (makensis, Debian's nsis). windows_dist.sh
; passes VERSION, ARCH (win64 or win32), STAGE (the kit's files), FILES (the
; uninstaller's list of them) and OUTFILE. Installs into Program Files, adds
; bin to the system PATH, registers an uninstaller; /S runs it silently.
!if "${ARCH}" == "win64"
; A 64-bit installer: Program Files and the registry as 64-bit programs see them.
Target amd64-unicode
!else
Unicode true
!endif
SetCompressor /SOLID lzma
RequestExecutionLevel admin
Name "ZQ5082drive ${VERSION} (${ARCH})"
OutFile "${OUTFILE}"

!include "LogicLib.nsh"
!include "WinMessages.nsh"

!define PRODUCT "ZQ5082drive"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define ENV_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

!if "${ARCH}" == "win64"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
InstallDir "$PROGRAMFILES\${PRODUCT}"
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var PathValue
Var BinDir

; NSIS strings hold at most ${NSIS_MAX_STRLEN} characters: a PATH that long
; or longer might come back cut short, and writing it back would lose the rest,
; so it is then left alone and the user is told to add bin by hand.
!macro PATH_FITS result extra
  StrLen $0 $PathValue
  StrLen $1 "${extra}"
  IntOp $0 $0 + $1
  IntOp $0 $0 + 2
  ${If} $0 < ${NSIS_MAX_STRLEN}
    StrCpy ${result} 1
  ${Else}
    StrCpy ${result} 0
  ${EndIf}
!macroend

; $2 = the position of ";$BinDir" followed by ";" or the end in $PathValue, or -1.
!macro FIND_BIN
  StrCpy $2 -1
  StrLen $3 $PathValue
  StrLen $4 ";$BinDir"
  StrCpy $5 0
  ${While} $5 < $3
    StrCpy $6 $PathValue $4 $5
    IntOp $7 $5 + $4
    StrCpy $8 $PathValue 1 $7
    ${If} $6 == ";$BinDir"
      ${If} $8 == ""
      ${OrIf} $8 == ";"
        StrCpy $2 $5
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $5 $5 + 1
  ${EndWhile}
!macroend

Function .onInit
!if "${ARCH}" == "win64"
  SetRegView 64
!endif
FunctionEnd

Function un.onInit
!if "${ARCH}" == "win64"
  SetRegView 64
!endif
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}/*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${PRODUCT} ${VERSION} (${ARCH})"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1

  StrCpy $BinDir "$INSTDIR\bin"
  ReadRegStr $PathValue HKLM "${ENV_KEY}" "Path"
  !insertmacro FIND_BIN
  ${If} $2 < 0
    !insertmacro PATH_FITS $9 ";$BinDir"
    ${If} $9 == 1
      ${If} $PathValue == ""
        StrCpy $PathValue "$BinDir"
      ${Else}
        StrCpy $PathValue "$PathValue;$BinDir"
      ${EndIf}
      WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$PathValue"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${Else}
      MessageBox MB_OK|MB_ICONINFORMATION "The system PATH is too long to be changed safely here: add $BinDir to it by hand." /SD IDOK
    ${EndIf}
  ${EndIf}
SectionEnd

Section "Uninstall"
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  StrCpy $BinDir "$INSTDIR\bin"
  ReadRegStr $PathValue HKLM "${ENV_KEY}" "Path"
  !insertmacro PATH_FITS $9 ""
  ${If} $9 == 1
    ${If} $PathValue == "$BinDir"
      StrCpy $PathValue ""
      WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$PathValue"
    ${Else}
      !insertmacro FIND_BIN
      ${If} $2 >= 0
        StrCpy $3 $PathValue $2
        StrLen $4 ";$BinDir"
        IntOp $4 $4 + $2
        StrCpy $5 $PathValue "" $4
        StrCpy $PathValue "$3$5"
        WriteRegExpandStr HKLM "${ENV_KEY}" "Path" "$PathValue"
      ${EndIf}
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
