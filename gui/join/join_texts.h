#pragma once
// The join page's own texts, character for character (UTF-8). The messages of
// the join run come from the engine.
namespace coupilo::gui {

inline constexpr char kAddJoinFilesTitle[] = "Sélection fichier source ";
inline constexpr char kJoinDestinationTitle[] = "Sélectionnez fichier final ";
inline constexpr char kJoinDefaultSuffix[] = "mp3";
inline constexpr char kJoinFieldsMissing[] =
    "Sélectionnez un fichier de destination et mettez dans la liste deux (ou +) morceaux à "
    "joindre .";
// The widest status a join shows, for the room its label needs.
inline constexpr char kWidestJoinStatus[] = " Etat : Joindre... [000]";

}  // namespace coupilo::gui
