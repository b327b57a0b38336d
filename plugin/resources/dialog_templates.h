#pragma once

// The server's two dialogs as templates: captions, texts and places in dialog units, which the window
// code turns into pixels through the dialog font's base units (a unit is a quarter of the font's average
// character width across, an eighth of its height down).

#include <string_view>

#include "platform/kernel/basic_types.h"

namespace plugin {

struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

inline constexpr int kDialogFontPoints = 8;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// The command that shows the About box.
inline constexpr int kIdAbout = 0xE140;

// Dialog 129: the main window shown when the program is started by hand.
inline constexpr UINT kMainDialogId = 129;
inline constexpr std::string_view kMainCaption = "Quenvar";
inline constexpr DialogRect kMainDialog{0, 0, 124, 30};
inline constexpr std::string_view kExitText = "Exit";
inline constexpr DialogRect kExitButton{6, 6, 108, 18};

// Dialog 100: the About box.
inline constexpr UINT kAboutDialogId = 100;
inline constexpr std::string_view kAboutCaption = "About";
inline constexpr DialogRect kAboutDialog{0, 0, 187, 102};
inline constexpr std::string_view kOkText = "OK";
inline constexpr DialogRect kAboutOkButton{130, 81, 50, 14};
inline constexpr DialogRect kAboutGroupBox{7, 7, 115, 88};
inline constexpr DialogRect kAboutIcon{55, 26, 18, 20};
inline constexpr DialogRect kAboutText{25, 57, 78, 32};
// The program's file and product version.
inline constexpr std::string_view kProgramVersion = "1.0.0.6";
// The About text: the heading, an empty line, then what the element type is and the version.
inline constexpr std::string_view kAboutHeading = "Quenvar Application v1.0";
inline constexpr std::string_view kAboutDetails = "Doz2 Viewer";

}  // namespace plugin
