// Identifiers of the dialog templates, controls, strings and icon that the language resource
// module holds and the dialogs use. Plain definitions, because the resource compiler reads this
// header too.
#pragma once

// Form selection: template, its list of candidate forms.
#define QV_IDD_CHOOSE_MANIFEST 903
#define QV_IDC_FORM_LIST 905

// Icon settings: template, "show the training prompt", "not on this page", "never show it".
#define QV_IDD_ICON_SETTINGS 906
#define QV_IDC_SHOW_PROMPT 907
#define QV_IDC_NOT_ON_PAGE 908
#define QV_IDC_NEVER_PROMPT 909

// Appended to the manifest's first form name for a form that has no name of its own.
#define QV_IDS_OTHER_FORM 40130
// The icon-settings dialog's title.
#define QV_IDS_ICON_SETTINGS_TITLE 40139

// The dialogs' large and small icon.
#define QV_IDI_DIALOG 111
