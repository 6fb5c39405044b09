; The installer of QuilloChat and QuilloSkin. scripts/package.sh defines VERSION, BUILD, PUBLISHER,
; STAGE (the assembled program folder), LISTS (the generated File and Delete lines) and OUTFILE.
Unicode true
SetCompressor /SOLID lzma
; Program Files and the list of installed programs for all users need an administrator's consent once;
; the programs themselves then run with the user's own rights.
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "${LISTS}"

!define PRODUCT "QuilloChat"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0.${BUILD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}.0.${BUILD}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}.0.${BUILD}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) ${COPYRIGHT_YEARS} ${PUBLISHER}"

!define MUI_FINISHPAGE_RUN "$INSTDIR\QuilloChat.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\ReadMe.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first language is the one shown where the system's own is neither.
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

Section "QuilloChat" SecMain
  SetOutPath "$INSTDIR"
  !insertmacro QuilloInstallFiles
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Start menu entries for every user; the working folder is the program folder.
  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\QuilloChat.lnk" "$INSTDIR\QuilloChat.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\QuilloSkin.lnk" "$INSTDIR\QuilloSkin.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}.0.${BUILD}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\QuilloChat.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecMain} $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Removes what the installer put there. The user's own files stay: settings, lists (the update window
; replaces the shipped ones), per-channel choices, downloaded portraits; so does the folder then.
Section "Uninstall"
  !insertmacro QuilloUninstallFiles
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  SetShellVarContext all
  Delete "$SMPROGRAMS\${PRODUCT}\QuilloChat.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\QuilloSkin.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
