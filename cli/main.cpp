// mp3coupilo-cli: probe, split and join MP3 files without decoding them.
#include <CLI/CLI.hpp>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/process.h"
#include "cli/run_tool.h"
#include "cli/silences_command.h"
#include "cli/usage_text.h"

using coupilo::cli::CommandOutcome;

namespace {

// --dry-run, --json and -q, alike for split and join.
void AddOutputFlags(CLI::App& command, coupilo::cli::OutputOptions& output, const char* plan) {
    command.add_flag("--dry-run", output.dryRun,
                     std::string("N'écrit rien : affiche ce qui serait écrit, ") + plan);
    command.add_flag("--json", output.json,
                     "Sur la sortie standard, du JSON : le plan de --dry-run, ou les fichiers "
                     "écrits avec leurs tailles et durées");
    command.add_flag("-q,--quiet", output.quiet, "N'affiche que les erreurs");
}

}  // namespace

int coupilo::cli::RunTool(int argc, char** argv) {
    coupilo::cli::PrepareProcess();  // before anything is opened
    CLI::App app{"MP3 Coupilo : découpe et joint des fichiers MP3 sans les décoder."};
    app.name("mp3coupilo-cli");
    app.set_help_flag("-h,--help", "Affiche cette aide et quitte");
    app.set_version_flag("--version", "mp3coupilo-cli " COUPILO_VERSION, "Affiche la version et quitte");
    app.require_subcommand(1, 1);
    app.get_formatter()->label("Usage", "Utilisation");
    app.get_formatter()->label("OPTIONS", "OPTIONS");
    app.get_formatter()->label("SUBCOMMAND", "COMMANDE");
    app.get_formatter()->label("SUBCOMMANDS", "COMMANDES");
    app.get_formatter()->label("Subcommands", "Commandes");
    app.get_formatter()->label("Positionals", "Arguments");
    app.get_formatter()->label("Options", "Options");
    app.get_formatter()->label("REQUIRED", "OBLIGATOIRE");
    app.get_formatter()->label("Excludes", "Exclut");
    app.footer("Codes de sortie : 0 terminé, 1 refusé ou en échec, 2 arguments invalides, "
               "130 arrêté par Ctrl-C.\n\n"
               "Exemples :\n"
               "  mp3coupilo-cli probe concert.mp3 --json\n"
               "  mp3coupilo-cli split concert.mp3 --at 4:00 --at 1:02:03.50 --dir pistes/\n"
               "  mp3coupilo-cli join -o tout.mp3 face-a.mp3 face-b.mp3\n");
    // The parser's refusals in the tool's own voice; always exit 2.
    const std::string firstWord = argc > 1 ? argv[1] : "";
    app.failure_message([&firstWord](const CLI::App* top, const CLI::Error& error) {
        const std::vector<CLI::App*> reached = top->get_subcommands();
        const std::string command = reached.empty() ? std::string() : reached.front()->get_name();
        return coupilo::cli::UsageErrorText(command, error.what(), reached.empty() ? firstWord : "") +
               "\n";
    });

    coupilo::cli::ProbeOptions probe;
    CLI::App* probeCommand =
        app.add_subcommand("probe", "Analyse un fichier source : débit, indice de débit, première trame");
    probeCommand->add_option("SOURCE", probe.source, "Le fichier MP3 à analyser")
        ->type_name("FICHIER")
        ->required();
    probeCommand->add_flag("--json", probe.json, "Une ligne JSON au lieu du texte");
    probeCommand->footer("Exemples :\n"
                         "  mp3coupilo-cli probe concert.mp3\n"
                         "  mp3coupilo-cli probe concert.mp3 --json | jq .duration_s\n");

    coupilo::cli::SplitOptions split;
    CLI::App* splitCommand = app.add_subcommand(
        "split", "Découpe un MP3 à débit fixe en pistes, aux durées données ou en parts égales");
    splitCommand->add_option("SOURCE", split.source, "Le fichier MP3 à découper")
        ->type_name("FICHIER")
        ->required();
    splitCommand
        ->add_option("--cue", split.cueSheet,
                     "Une feuille .CUE : ses pistes (temps, artiste, titre) sont listées avant les --at")
        ->type_name("FICHIER.cue");
    splitCommand
        ->add_option("--at", split.times,
                     "Un point de coupe, temps cumulé depuis le début : SS, M:SS ou H:MM:SS, "
                     "avec au besoin une fraction .F ou ,F (90, 4:30.25, 1:02:03) ; répétable")
        ->type_name("TEMPS")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    splitCommand->add_flag("--equal", split.equalSegments,
                           "Pistes égales, de la longueur du plus petit --at non nul");
    splitCommand
        ->add_option("--template", split.nameTemplate,
                     "Nom des pistes : %file%, %track%, %artist%, %title%")
        ->type_name("MODELE")
        ->capture_default_str();
    splitCommand->add_flag("-f,--force", split.force,
                           "Remplace les pistes qui existent déjà (sinon rien n'est écrit)");
    splitCommand->add_option("--dir", split.folder, "Dossier des pistes (existant) ; par défaut celui de la source")
        ->type_name("DOSSIER");
    CLI::Option* parts =
        splitCommand
            ->add_option("--parts", split.parts,
                         "N pistes de même longueur, calculée sur la durée de l'audio")
            ->type_name("ENTIER")
            ->check(CLI::Range(1, 9999).description("de 1 à 9999"));
    parts->excludes(splitCommand->get_option("--at"))
        ->excludes(splitCommand->get_option("--equal"))
        ->excludes(splitCommand->get_option("--cue"));
    splitCommand
        ->add_option("--digits", split.trackDigits,
                     "%track% sur N chiffres au moins (par défaut 2, 3 à partir de 100)")
        ->type_name("ENTIER")
        ->check(CLI::Range(1, 9).description("de 1 à 9"));
    splitCommand->add_flag("--strict", split.strict,
                           "Un point de coupe à ou au-delà de la fin de l'audio est une erreur "
                           "(code 1, rien n'est écrit)");
    splitCommand->add_flag("--gapless", split.gapless,
                           "Pistes sans coupure : chaque piste avec sa trame Info (délai, remplissage), "
                           "lues l'une après l'autre elles redonnent la source échantillon par échantillon");
    splitCommand->add_flag("--tag", split.tagTracks,
                           "Étiquette chaque piste (ID3v2.4 et ID3v1.1 : titre, artiste, album, n/N) "
                           "au lieu de copier l'étiquette de la source");
    AddOutputFlags(*splitCommand, split.output, "la table des pistes");
    splitCommand->footer(
        "Temps : SS (90 = 1:30), M:SS ou H:MM:SS, fraction .F ou ,F en centièmes (.5 = 50), "
        "au plus 999:59.99.\n\n"
        "Exemples :\n"
        "  mp3coupilo-cli split concert.mp3 --at 4:00 --at 10:00.50 --dir pistes/\n"
        "  mp3coupilo-cli split concert.mp3 --at 1:02:03 --template \"%track% - %file%\"\n"
        "  mp3coupilo-cli split concert.mp3 --parts 12 --digits 3 --dry-run\n"
        "  mp3coupilo-cli split face-a.mp3 --at-silences --trim --dir pistes/\n");

    splitCommand->add_flag("--at-silences", split.atSilences,
                           "Un point de coupe dans chaque silence trouvé en décodant la source");
    splitCommand
        ->add_option("--adjust", split.adjustSeconds,
                     "Déplace chaque point de coupe donné au silence le plus proche à ± SECONDES")
        ->type_name("SECONDES")
        ->check(CLI::Range(0.0, 3600.0));
    coupilo::cli::AddSilenceOptions(*splitCommand, split.silences, false);
    splitCommand
        ->add_flag("--trim", split.silences.trim,
                   "Laisse de côté le silence du début et celui de la fin : ni piste, ni numéro "
                   "(avec --parts, les parts se comptent sur l'audio entre les deux)")
        ->excludes(splitCommand->get_option("--equal"));
    // Equal parts take the whole list; no cut point is left to add or move.
    parts->excludes(splitCommand->get_option("--at-silences"))->excludes(splitCommand->get_option("--adjust"));

    coupilo::cli::CueOptions cue;
    CLI::App* cueCommand = app.add_subcommand(
        "cue", "Écrit la liste des durées (--cue, puis --at) dans une feuille .CUE, pour SOURCE");
    cueCommand->add_option("SOURCE", cue.source, "Le fichier MP3 que la feuille décrit (jamais modifié)")
        ->type_name("FICHIER")
        ->required();
    cueCommand
        ->add_option("--cue", cue.cueSheet, "Une feuille .CUE dont les pistes sont listées d'abord")
        ->type_name("FICHIER.cue");
    cueCommand
        ->add_option("--at", cue.times, "Un point de coupe, temps cumulé : SS, M:SS ou H:MM:SS[.F] (répétable)")
        ->type_name("TEMPS")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false);
    cueCommand->add_flag("-f,--force", cue.force, "Remplace la feuille si elle existe déjà");
    cueCommand
        ->add_option("-o,--output", cue.output,
                     "La feuille .CUE à écrire (- pour la sortie standard ; jamais remplacée sans --force)")
        ->type_name("FICHIER.cue")
        ->required();
    cueCommand->footer("Exemples :\n"
                       "  mp3coupilo-cli cue concert.mp3 --at 4:00 --at 10:00.50 -o concert.cue\n"
                       "  mp3coupilo-cli cue concert.mp3 --cue ancien.cue --at 1:02:03 -o concert.cue\n");

    coupilo::cli::JoinOptions join;
    CLI::App* joinCommand =
        app.add_subcommand("join", "Joint des MP3 dans l'ordre donné, sans leurs étiquettes");
    joinCommand
        ->add_option("-o,--output", join.destination,
                     "Le fichier joint (- pour la sortie standard ; jamais remplacé sans --force)")
        ->type_name("DESTINATION")
        ->required();
    joinCommand->add_option("INPUT", join.inputs, "Les fichiers à joindre, deux ou plus")
        ->type_name("FICHIER")
        ->required();
    joinCommand->add_flag("-f,--force", join.force,
                          "Remplace le fichier joint s'il existe déjà, et joint sans vérifier que "
                          "les morceaux ont le même format (version MPEG, fréquence, canaux)");
    joinCommand->add_flag("--gapless", join.gapless,
                          "Une trame Info pour tout le fichier joint (trames, octets, table de "
                          "recherche, délai du premier, remplissage du dernier)");
    AddOutputFlags(*joinCommand, join.output, "une ligne par morceau : format et octets apportés");
    joinCommand->footer("Exemples :\n"
                        "  mp3coupilo-cli join -o tout.mp3 face-a.mp3 face-b.mp3\n"
                        "  mp3coupilo-cli join -o album.mp3 pistes/*.mp3\n");

    coupilo::cli::SilencesCommandOptions silences;
    CLI::App* silencesCommand = app.add_subcommand(
        "silences", "Cherche les silences d'un MP3 en le décodant : un point de coupe par silence");
    silencesCommand->add_option("SOURCE", silences.source, "Le fichier MP3 à écouter (jamais modifié)")
        ->type_name("FICHIER")
        ->required();
    coupilo::cli::AddSilenceOptions(*silencesCommand, silences.search, true);
    silencesCommand->add_flag("--json", silences.json, "Une ligne JSON au lieu du texte");

    // Every command is listed under a French heading in --help.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        command->group("Commandes");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return coupilo::cli::FinishStandardOutput(
            code == 0 ? 0 : coupilo::cli::ExitCode(CommandOutcome::BadUsage));
    }

    // Two inputs at least: the parser counts one as enough.
    if (joinCommand->parsed() && join.inputs.size() < 2) {
        std::cerr << coupilo::cli::UsageErrorText("join", "INPUT is required") << "\n";
        return coupilo::cli::ExitCode(CommandOutcome::BadUsage);
    }

#if !COUPILO_HAS_DECODER
    // The silence search decodes; a build without a decoder says so before
    // anything is read.
    const char* decoding = silencesCommand->parsed()                         ? "silences"
                           : splitCommand->parsed() && split.atSilences      ? "split --at-silences"
                           : splitCommand->parsed() && split.adjustSeconds   ? "split --adjust"
                           : splitCommand->parsed() && split.silences.trim   ? "split --trim"
                                                                             : nullptr;
    if (decoding != nullptr) {
        std::cerr << coupilo::cli::CliMessage(coupilo::cli::CliMessageId::NoDecoder, decoding) << "\n";
        return coupilo::cli::ExitCode(CommandOutcome::Refused);
    }
#endif
#if !COUPILO_HAS_TAGLIB
    if (splitCommand->parsed() && split.tagTracks) {
        std::cerr << coupilo::cli::CliMessage(coupilo::cli::CliMessageId::NoTagWriter, "split --tag") << "\n";
        return coupilo::cli::ExitCode(CommandOutcome::Refused);
    }
#endif

    CommandOutcome outcome = CommandOutcome::BadUsage;
    if (probeCommand->parsed()) {
        outcome = coupilo::cli::Probe(probe);
    } else if (splitCommand->parsed()) {
        outcome = coupilo::cli::Split(split);
    } else if (cueCommand->parsed()) {
        outcome = coupilo::cli::ExportCue(cue);
    } else if (silencesCommand->parsed()) {
        outcome = coupilo::cli::Silences(silences);
    } else if (joinCommand->parsed()) {
        outcome = coupilo::cli::Join(join);
    }
    return coupilo::cli::FinishStandardOutput(coupilo::cli::ExitCode(outcome));
}
