; The Windows installer, tessarin-<version>-setup.exe: both programs, the demo kit, the
; simulated radio's profile and the README into Program Files\Tessarin for every user of the
; PC, a Start-menu folder with the window and the uninstaller, and an entry in Add/Remove
; Programs. The uninstaller removes exactly those files, shortcuts and registry keys; the
; technician's settings (HKCU\Software\Tessarin) and the carry-over records and journal
; (%LOCALAPPDATA%\Tessarin) are the technician's and stay.
;
; scripts/make-windows-setup.sh builds it from the files the zip holds:
;   makensis -DVERSION=2.12.2 -DFILES=<folder with install-files.nsh and uninstall-files.nsh>
;            -DOUTFILE=<setup.exe>

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION | FILES | OUTFILE
  !error "VERSION, FILES and OUTFILE must be defined (-DNAME=VALUE)"
!endif

!define PRODUCT "Tessarin"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "uninstall.exe"
; The uninstaller's status when files are left for Windows to remove at the next restart.
!define RESTART_NEEDED 3010
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
; The kit the window opens from the Start menu, and the error log that a command run there
; with --log writes into the kit folder.
!define KIT_DIR "$INSTDIR\kits\demo"
!define WINDOW_LOG "tsErrlog.txt"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A new version goes where the earlier one is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

; Windows numbers a file's version in four parts; ours has three.
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ABORTWARNING
; The window's own icon (makensis runs in this folder).
!define MUI_ICON "..\..\wingui\art\application.ico"
!define MUI_UNICON "..\..\wingui\art\application.ico"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Per-machine: the Start-menu folder of all users and the 64-bit registry.
Function .onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; An earlier installation is removed by its own uninstaller first (it alone knows its files),
; run in place so that this installer waits for it.
Function RemoveEarlierInstallation
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
    Return
  ${EndIf}
  DetailPrint "Removing the installed version from $0"
  ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
  ; Files it could only mark for removal at the next restart would take the new ones with them.
  ${If} $1 == ${RESTART_NEEDED}
    MessageBox MB_OK|MB_ICONSTOP "Some files of the installed version of ${PRODUCT} were in use and are removed when Windows restarts.$\nRestart Windows, then run this setup again." /SD IDOK
    SetErrorLevel ${RESTART_NEEDED}
    Abort
  ${ElseIf} $1 != 0
    MessageBox MB_OK|MB_ICONSTOP "The installed version of ${PRODUCT} in $0 could not be removed (uninstaller status $1).$\nUninstall it from Add/Remove Programs, then run this setup again." /SD IDOK
    Abort
  ${EndIf}
  ; Run in place, the uninstaller cannot delete itself or its folder.
  Delete "$0\${UNINSTALLER}"
  RMDir "$0"
FunctionEnd

Section "${PRODUCT}" SecMain
  SectionIn RO
  Call RemoveEarlierInstallation

  !include "${FILES}/install-files.nsh"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  ; The window reads its kit from the folder given with --kit (else the current one); the
  ; shortcut starts it in the program folder with the installed kit.
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\tessarin-gui.exe" '--kit "${KIT_DIR}"' \
                 "$INSTDIR\tessarin-gui.exe" 0
  CreateShortcut "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tessarin-gui.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: the named files, then each folder if it is empty now;
; and the error log a press leaves in the installed kit folder, which the next press would
; start afresh anyway. Nothing under HKCU or %LOCALAPPDATA% is touched.
Section "Uninstall"
  Delete "${KIT_DIR}\${WINDOW_LOG}"
  !include "${FILES}/uninstall-files.nsh"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk"
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  ; A program still running keeps its file until Windows restarts.
  ${If} ${RebootFlag}
    MessageBox MB_OK|MB_ICONINFORMATION "Some files of ${PRODUCT} were in use: they are removed when Windows restarts." /SD IDOK
    SetErrorLevel ${RESTART_NEEDED}
  ${EndIf}
SectionEnd
