#pragma once
// The window's own texts, character for character (UTF-8).
namespace coupilo::gui {

inline constexpr char kWindowTitle[] = "MP3 Coupilo v1.5";
inline constexpr const char* kTabLabels[] = {"Scier", "Unir", "Aide", "Info"};
inline constexpr char kQuitText[] = "Quitter";

}  // namespace coupilo::gui
