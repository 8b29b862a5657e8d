#pragma once
// The join page's own texts, character for character (UTF-8). The messages of
// the join run and of the page's own check of its fields, and the status
// texts, come from the engine.
namespace coupilo::gui {

inline constexpr char kJoinTabLabel[] = "Unir";
inline constexpr char kAddJoinFilesTitle[] = "Sélection fichier source ";
inline constexpr char kJoinDestinationTitle[] = "Sélectionnez fichier final ";
inline constexpr char kJoinDefaultSuffix[] = "mp3";
// After the format check's message, before a join whose inputs fail it.
inline constexpr char kJoinAnywayQuestion[] = "Joindre quand même ?";

// After the format check's message for an input with no MP3 frame: no join.
inline constexpr char kJoinNotMp3Refused[] =
    "Retirez-le de la liste : il n'y a rien à joindre, rien n'est écrit .";
// Before a join over a file already there; Non writes nothing.
inline constexpr char kReplaceDestinationQuestion[] =
    "Le fichier %1 existe déjà .  Le remplacer par le morceau joint ?";

}  // namespace coupilo::gui
