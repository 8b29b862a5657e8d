#pragma once
// The split page's own texts, character for character (UTF-8). The messages of
// the analysis and of the split run, the status texts and the default name
// template come from the engine.
namespace coupilo::gui {

inline constexpr char kChooseSourceTitle[] = "Sélection  Fichier source";
inline constexpr char kChooseFolderTitle[] =
    "Choisissez le répertoire où sera créé le fichier final .";
inline constexpr char kSplitFieldsMissing[] =
    "Choisir un fichier source et un nom de destination avant de continuer .";
inline constexpr char kNoPlayerMessage[] =
    "Winamp n'est pas en utilisation ou n'est pas trouvé  .";
// Titles of the .cue choosers, as the buttons that open them read.
inline constexpr char kImportCueTitle[] = "Importer Durée Piste d'un fichier .CUE";
inline constexpr char kExportCueTitle[] = "Exporter Durée Piste vers fichier .CUE";
inline constexpr int kNameTemplateMaxChars = 256;
// The text of "Info de champs"; it ends with the blank after 'Nommer piste'.
inline constexpr char kFieldsText[] =
    "Les différents champs possibles sont :  \n\n"
    "%file%\t  Fichier source qui sera découpé\n"
    "%track%\t  Numéro piste courant\n"
    "%artist%\t  Nom artiste\n"
    "%title%\t  Titre chanson\n\n"
    "Les champs '%artist%' et '%title%' sont utilisés en important fichier .CUE, ou "
    "manuellement en double cliquant sur la piste ou bouton 'Nommer piste' ";

}  // namespace coupilo::gui
