#pragma once
// The texts every page shows alike, character for character (UTF-8): the
// caption of the message boxes and their answers, and the choosers' MP3 filter.
// The .cue choosers' filter comes with the CUE sheets, from the engine.
namespace coupilo::gui {

inline constexpr char kMessageCaption[] = "MP3 Coupilo";
inline constexpr char kMp3Filter[] = "MP3 Files (*.mp3)";
inline constexpr char kYesButton[] = "Oui";
inline constexpr char kNoButton[] = "Non";

}  // namespace coupilo::gui
