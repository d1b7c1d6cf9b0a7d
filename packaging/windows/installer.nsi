; The Windows installer of ZQM Viewer, made by scripts/build-windows.sh with
;   makensis -DVERSION=<version> -DSTAGE=<folder of the files> -DOUTFILE=<setup.exe> installer.nsi
; It installs for the user who runs it, who needs no administrator's rights:
; the programs, the licence, the README and the sample into
; %LOCALAPPDATA%\Programs\ZQM Viewer (or the folder of /D=), a Start-menu
; entry, the .zqm type with the program's icon (and no open verb: the
; viewer opens nothing given on its command line), the install folder on the
; user's PATH for zqmtool, and an entry in "Apps and features". /S installs
; without a window; the uninstaller removes all of it.

; A 64-bit installer for the 64-bit programs (it runs where they run).
Target amd64-unicode
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"

!define PRODUCT "ZQM Viewer"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\ZQMViewer"
!define TYPE_KEY "Software\Classes\ZQMViewer.Model"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
RequestExecutionLevel user
SetCompressor /SOLID lzma
Icon "${ICON}"
UninstallIcon "${ICON}"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Whether the user's PATH (in $0) holds the folder $1 as one of its entries.
!macro PathHasFolder
  StrCpy $2 ";$0;"
  ${WordFind} "$2" ";$1;" "E+1{" $3
  ${If} ${Errors}
    StrCpy $3 0
  ${Else}
    StrCpy $3 1
  ${EndIf}
!macroend

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\ZQMViewer.exe"
  File "${STAGE}\zqmtool.exe"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\README.md"
  SetOutPath "$INSTDIR\sample"
  File /r "${STAGE}\sample\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The viewer starts in the user's Documents, where its Save may write the
  ; material library.
  SetOutPath "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\ZQMViewer.exe" "" "$INSTDIR\ZQMViewer.exe" 0

  WriteRegStr HKCU "Software\Classes\.zqm" "" "ZQMViewer.Model"
  WriteRegStr HKCU "${TYPE_KEY}" "" "ZQM model"
  WriteRegStr HKCU "${TYPE_KEY}\DefaultIcon" "" "$INSTDIR\ZQMViewer.exe,0"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ReadRegStr $0 HKCU "Environment" "Path"
  StrCpy $1 "$INSTDIR"
  !insertmacro PathHasFolder
  ${If} $3 == 0
    ${If} $0 == ""
      WriteRegExpandStr HKCU "Environment" "Path" "$INSTDIR"
    ${Else}
      WriteRegExpandStr HKCU "Environment" "Path" "$0;$INSTDIR"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ZQMViewer.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  ReadRegStr $0 HKCU "Software\Classes\.zqm" ""
  ${If} $0 == "ZQMViewer.Model"
    DeleteRegKey HKCU "Software\Classes\.zqm"
  ${EndIf}
  DeleteRegKey HKCU "${TYPE_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; The install folder comes off the PATH, wherever it stands in it.
  ReadRegStr $0 HKCU "Environment" "Path"
  ${un.WordReplace} ";$0;" ";$INSTDIR;" ";" "+" $1
  StrCpy $1 $1 "" 1
  StrCpy $1 $1 -1
  ${If} $1 != $0
    ${If} $1 == ""
      DeleteRegValue HKCU "Environment" "Path"
    ${Else}
      WriteRegExpandStr HKCU "Environment" "Path" "$1"
    ${EndIf}
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}

  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  Delete "$INSTDIR\ZQMViewer.exe"
  Delete "$INSTDIR\zqmtool.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.md"
  RMDir /r "$INSTDIR\sample"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
