// The program's resource ids: dialogs, controls, strings, icons, bitmaps,
// animation clips and menu items, each defined here once. Control ids are
// unique within their dialog; two dialogs may share a number.
#pragma once

// Dialog templates
#define IDD_WAIT 102
#define IDD_WIZARD 133
#define IDD_PATCH_DETAILS 143
#define IDD_ABOUTBOX 144
// The wizard's pages, in the order the frame shows them.
#define IDD_INTRO 500
#define IDD_PRODUCT_SEARCH 501
#define IDD_FOUND_PRODUCTS 502
#define IDD_DOWNLOAD 503

// Icons
#define IDI_VELTPAT 128
#define IDI_WAIT 129

// Bitmaps
#define IDB_CHECKBOXES 130
#define IDB_SIDE_PICTURE 134
#define IDB_HEADER 145

// Animation clips
#define IDR_SEARCH_CLIP 138
#define IDR_TRANSFER_CLIP 142

// Strings: the information text's question ("%1": the product's title) and
// caption, the tool tips of the search's start button and of the product
// list, the about item, the self-update notice and its caption
#define IDS_INFORMATION_QUESTION 1
#define IDS_INFORMATION_CAPTION 2
#define IDS_START_TIP 3
#define IDS_LIST_TIP 4
#define IDS_ABOUTBOX 5
#define IDS_SELF_UPDATE_NOTICE 6
#define IDS_SELF_UPDATE_CAPTION 7

// The window menu's item
#define IDM_ABOUTBOX 0x0010

// Controls of the wait dialog (102)
#define IDC_WAIT_STATUS 1001

// Controls of the wizard frame (133); the pages reach its buttons too
#define IDC_BACK 1002
#define IDC_NEXT 1003
#define IDC_SIDE_PICTURE 1004
#define IDC_HELP_BUTTON 1005
#define IDC_LOCATOR 1008
#define IDC_HEADER 1030

// Controls of the product search page (501)
#define IDC_SEARCH_ANIMATION 1009
#define IDC_SEARCH_START 1010
#define IDC_LAST_FOUND 1015
#define IDC_FOUND_COUNT 1019
#define IDC_SEARCH_INFO 1020

// Controls of the found-products page (502)
#define IDC_PRODUCTS 1011

// Controls of the download page (503)
#define IDC_DOWNLOAD_STATUS 1002
#define IDC_PROGRESS 1013
#define IDC_DOWNLOAD_ANIMATION 1014
#define IDC_DOWNLOAD_START 1018
#define IDC_PRODUCT_LIST 1022

// Controls of the patch details dialog (143)
#define IDC_PRINT 1018  // "&Drucken"
#define IDC_DETAILS_TEXT 1023
#define IDC_CONTINUE 1027  // "&Fortfahren"
#define IDC_CANCEL_PATCH 1028  // "&Abbrechen"

// Controls of the about box (144)
#define IDC_ABOUT_TEXT 1029
