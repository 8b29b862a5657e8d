#pragma once
// The window's own texts, character for character (UTF-8). The .cue choosers'
// filter comes with the CUE sheets, from the engine.
namespace coupilo::gui {

inline constexpr char kMessageCaption[] = "MP3 Coupilo";
inline constexpr char kWindowTitle[] = "MP3 Coupilo v1.5";
inline constexpr const char* kTabLabels[] = {"Scier", "Unir", "Aide", "Info"};
inline constexpr char kQuitText[] = "Quitter";
inline constexpr char kMp3Filter[] = "MP3 Files (*.mp3)";
inline constexpr char kYesButton[] = "Oui";
inline constexpr char kNoButton[] = "Non";

}  // namespace coupilo::gui
