#pragma once

// The native window's resource ids (frame, views, icons, pictures, strings). Read by the
// resource compiler and the C++ sources alike: plain definitions only.

#define IDR_MAINFRAME 128
#define IDI_PROGRAM 225
#define IDB_PORTABLE_PICTURE 160
#define IDB_MOBILE_PICTURE 228
#define IDB_BENCH_PICTURE 229

#define IDD_UPGRADE_FORM 222
#define IDD_START_VIEW 255

#define IDC_TITLE_FRAME 1206
#define IDC_DESCRIPTION_FRAME 1207
#define IDC_PROGRAM 1208
#define IDC_TITLE_TEXT 1209
#define IDC_DESCRIPTION_TEXT 1210
#define IDC_CAUTION 1227

#define ID_OPTION_LIST 32771
#define ID_COMM_SETTING 32779
#define ID_ORX_SETTING 32780
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_FILE_SAVE 57603
#define ID_FILE_PRINT 57607
#define ID_EDIT_COPY 57634
#define ID_EDIT_CUT 57635
#define ID_EDIT_PASTE 57637
#define ID_EDIT_UNDO 57643
#define ID_NEXT_PANE 57680
#define ID_PREV_PANE 57681
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393

#define IDS_DOCUMENT 128
#define IDS_APPLICATION_TITLE 57344
#define IDS_INDICATOR_PORT 59142
#define IDS_IDLE_MESSAGE 57345

// The status bar's and toolbar's child ids.
#define IDC_STATUS_BAR 59393
#define IDC_TOOLBAR 59392
#define IDC_VIEW 59648
