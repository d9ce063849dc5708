#pragma once
// Resource ids of the dialog boxes: their templates, the flash adapter picture and the controls
// the program reads or sets. Shared by Dialogs.rc and the code (plain defines for the resource
// compiler).

#define IDD_ABOUT_BOX 100
#define IDD_COMM_SETTINGS 167
#define IDD_ORX_SETTING 172
#define IDD_FLASH_RATE 223
#define IDB_FLASH_ADAPTER 224

// The application icon the about box shows; the frame's resource script defines it.
#define IDI_ABOUT_ICON 128

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
#define IDC_ECHO 1008
#define IDC_NO_ECHO 1009
#define IDC_PORT_LIST 1069
#define IDC_PRODUCT_TITLE 1205
#define IDC_VERSION_TEXT 1206
#define IDC_FLASH_RATE_FRAME 1211
#define IDC_FLASH_PICTURE 1212
#define IDC_FLASH_EXPLANATION 1213
#define IDC_RATE_19200 1214
#define IDC_RATE_38400 1215
#define IDC_RATE_115200 1216
#define IDC_FLASH_OK 1217
