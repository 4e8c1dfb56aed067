; The Windows installer: the app (and autosample) under Program Files, the VST3 where Windows hosts look
; for it (Common Files\VST3), a Start-menu shortcut and an entry with an uninstaller in the list of
; installed programs. "/S" installs or uninstalls silently. Uninstalling removes exactly what was
; installed; the user's settings (%APPDATA%) and saved takes are theirs and stay.
; Made by scripts/build-windows.sh:
;   makensis -DVERSION=x.y.z -DDIST=<folder with the built programs> -DICON=<the app's .ico>
;            -DOUTFILE=<setup.exe> installer.nsi

!ifndef VERSION | DIST | ICON | OUTFILE
!error "VERSION, DIST, ICON and OUTFILE must be defined"
!endif

!define APP_NAME "Vantreel Sampler Rado"
!define APP_EXE "${APP_NAME}.exe"
!define VST3_BUNDLE "${APP_NAME}.vst3"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VantreelSamplerRado"

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${APP_NAME}"
VIAddVersionKey "CompanyName" "Vantreel"
VIAddVersionKey "FileDescription" "${APP_NAME} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Vantreel"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${MUI_ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Install"
    SetShellVarContext all
    SetRegView 64

    SetOutPath "$INSTDIR"
    File "${DIST}/${APP_EXE}"
    File "${DIST}/autosample.exe"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    SetOutPath "$COMMONFILES64\VST3\${VST3_BUNDLE}"
    File /r "${DIST}/${VST3_BUNDLE}/*"
    ; Explorer shows the bundle with its icon (desktop.ini) only in a folder marked as a system folder.
    SetFileAttributes "$COMMONFILES64\VST3\${VST3_BUNDLE}\desktop.ini" SYSTEM|HIDDEN
    SetFileAttributes "$COMMONFILES64\VST3\${VST3_BUNDLE}" SYSTEM

    ; Shortcuts start in the user's documents, where the save dialog opens too.
    SetOutPath "$DOCUMENTS"
    CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${APP_EXE}"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vantreel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    ; The size the list of installed programs shows, in KiB: the program folder and the VST3 bundle.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "$COMMONFILES64\VST3\${VST3_BUNDLE}" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    SetRegView 64

    Delete "$SMPROGRAMS\${APP_NAME}.lnk"
    RMDir /r "$COMMONFILES64\VST3\${VST3_BUNDLE}"
    RMDir "$COMMONFILES64\VST3"

    ; Only the files this installer put there: anything else the user keeps in the folder stays.
    Delete "$INSTDIR\${APP_EXE}"
    Delete "$INSTDIR\autosample.exe"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
