#pragma once
// The split page's own texts, character for character (UTF-8). The messages of
// the analysis and of the split run, the status texts and the default name
// template come from the engine.
namespace coupilo::gui {

inline constexpr char kSplitTabLabel[] = "Scier";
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
// The silence search: its two buttons in the Options group, the refusal without
// a source, and the settings dialog.
inline constexpr char kDetectSilencesText[] = "Détecter les silences";
inline constexpr char kSilenceSettingsText[] = "Réglages…";
inline constexpr char kSilenceNoSource[] =
    "Choisissez d'abord un fichier source : ses silences sont cherchés en le décodant .";
inline constexpr char kSilenceThresholdLabel[] = "Seuil du silence :";
inline constexpr char kSilenceThresholdSuffix[] = " dBFS";
inline constexpr char kSilenceMinLengthLabel[] = "Durée minimale :";
inline constexpr char kSilenceSecondsSuffix[] = " s";
inline constexpr char kSilenceMaxCutsLabel[] = "Points de coupe au plus :";
inline constexpr char kSilenceAllCuts[] = "tous";
inline constexpr char kSilencePlaceLabel[] = "Couper dans le silence :";
// In the order middle, start, end.
inline constexpr const char* kSilencePlaceTexts[] = {"au milieu", "au début", "à la fin"};
inline constexpr char kSilenceCancelText[] = "Annuler";
inline constexpr char kSilenceTrimText[] = "Laisser de côté le silence du début et de la fin";
// Not of the form's own texts: the option that takes variable-rate sources.
inline constexpr char kAcceptVbrText[] = "Accepter les MP3 à débit variable (VBR)";
inline constexpr char kAcceptVbrToolTip[] =
    "Coché, un MP3 à débit variable (VBR) est accepté : ses coupes tombent sur la limite de trame la plus "
    "proche, chaque piste commence par son propre en-tête Xing, et la ligne du débit en donne la moyenne. "
    "Décoché, un tel fichier est refusé. Ce choix est gardé d'une fois sur l'autre.";
// Where the option is kept between runs.
inline constexpr char kAcceptVbrSettingKey[] = "split/acceptVariableBitRate";
inline constexpr char kSilenceSettingsHelp[] =
    "Un passage plus faible que le seuil pendant au moins la durée minimale est un silence, "
    "et chaque silence donne un point de coupe. Sur une cassette ou un vinyle au souffle "
    "audible, montez le seuil (par exemple -40 dBFS) ; si des passages calmes de la musique "
    "sont pris pour des silences, baissez-le ou allongez la durée minimale. Avec un nombre "
    "de points au plus, les silences les plus longs sont gardés. Avec la case cochée, la "
    "recherche coupe aussi où le son commence et où il finit, et les pistes de silence d'avant "
    "et d'après ne sont pas écrites.";
// Before a split that would replace files already there: the first few, then
// how many more; Non writes nothing.
inline constexpr char kReplaceTracksQuestion[] =
    "Ces pistes existent déjà et seront remplacées :\n\n%1\n\nLes remplacer ?";
inline constexpr char kMoreFilesLine[] = "… et %1 de plus";
// Before a split whose list holds times at or past the end of the source:
// those times, the source's duration, and the tracks that will be written.
inline constexpr char kTimesBeyondEndQuestion[] =
    "Ces durées sont au-delà de la fin du fichier source (%1) et ne donnent aucune piste :"
    "\n\n%2\n\n%3 piste(s) seront créées au lieu de %4 .  Continuer ?";
// Added to the completion message after such a split.
inline constexpr char kFewerTracksLine[] =
    "%1 piste(s) créée(s) pour %2 durée(s) dans la liste : celles au-delà de la fin du fichier "
    "source n'en donnent pas .";
// Added to the completion message when no destination folder was chosen.
inline constexpr char kTracksInSourceFolderLine[] =
    "Les pistes sont dans le dossier du fichier source : %1";
// Added to the message of a stopped split.
inline constexpr char kNoTrackKeptLine[] = "Aucune piste n'a été gardée .";
inline constexpr char kOneTrackKeptLine[] = "1 piste entière est gardée dans : %1";
inline constexpr char kTracksKeptLine[] = "%1 pistes entières sont gardées dans : %2";
// Beside the time edit, for a time that is not added to the list.
inline constexpr char kUnreadableTime[] =
    "Durée illisible : « %1 » .  Écrivez minutes:secondes.centièmes, par exemple 3:45.20 "
    "(secondes de 0 à 59) .";
inline constexpr char kTimeAlreadyListed[] = "Cette durée est déjà dans la liste : %1";
// The text of "Info de champs"; it ends with the blank after 'Nommer piste'.
inline constexpr char kFieldsText[] =
    "Les différents champs possibles sont :  \n\n"
    "%file%\t  Fichier source qui sera découpé\n"
    "%track%\t  Numéro piste courant\n"
    "%artist%\t  Nom artiste\n"
    "%title%\t  Titre chanson\n\n"
    "Les champs '%artist%' et '%title%' sont utilisés en important fichier .CUE, ou "
    "manuellement en double cliquant sur la piste ou bouton 'Nommer piste' ";

// The waveform strip below the page, and its check box.
inline constexpr char kShowWaveformText[] = "Forme d'onde";
inline constexpr char kWaveformToolTip[] =
    "Clic : place le curseur .  Double-clic : ajoute le temps du curseur à la liste .";
inline constexpr char kWaveformReading[] = "Lecture des niveaux...";
inline constexpr char kWaveformNoSource[] = "Aucun fichier choisi";
inline constexpr char kWaveformNoAudio[] = "Le décodeur ne trouve aucun son dans ce fichier .";
inline constexpr char kWaveformPartial[] = "Lu jusqu'à %1 : la suite du fichier n'a pas pu être lue .";
inline constexpr char kWaveformNoDecoder[] = "Cette version ne décode pas l'audio : pas de forme d'onde .";

}  // namespace coupilo::gui
