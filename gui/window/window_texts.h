#pragma once
// The window's own texts, character for character (UTF-8).
namespace coupilo::gui {

inline constexpr char kWindowTitle[] = "MP3 Coupilo v1.5";
// The labels of the tabs of the window's own pages; each page's label comes with its texts.
inline constexpr char kHelpTabLabel[] = "Aide";
inline constexpr char kAboutTabLabel[] = "Info";
inline constexpr char kQuitText[] = "Quitter";

}  // namespace coupilo::gui
