// mp3coupilo-cli: probe, split and join MP3 files without decoding them.
#include <CLI/CLI.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/console.h"
#include "cli/process.h"
#include "cli/run_tool.h"
#include "cli/terminal_text.h"
#include "cli/usage_text.h"

using coupilo::cli::CommandOutcome;

// Sets up the parser, registers the commands, then lets CLI11 fill their options in parse and runs
// the one command that was reached. A parse error never gets to a command: it is reported from the
// catch block. Both ways out end with FinishJson, then FinishStandardOutput, whose answer is the
// exit status; help and version skip FinishJson.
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
    // Called by app.exit below, for errors with a non-zero code and so not for help or version.
    // The first word is passed on just when no command was reached. Capturing it by reference
    // holds because parse and exit both happen within this function.
    app.failure_message([&firstWord](const CLI::App* top, const CLI::Error& error) {
        const std::vector<CLI::App*> reached = top->get_subcommands();
        const std::string command = reached.empty() ? std::string() : reached.front()->get_name();
        const std::string text =
            coupilo::cli::UsageErrorText(command, error.what(), reached.empty() ? firstWord : "");
        coupilo::cli::NoteMessage(text);
        return text + "\n";
    });

    // In the order of --help.
    const coupilo::cli::Command commands[] = {
        coupilo::cli::AddProbeCommand(app),
        coupilo::cli::AddSplitCommand(app),
        coupilo::cli::AddCueCommand(app),
        coupilo::cli::AddJoinCommand(app),
        coupilo::cli::AddSilencesCommand(app),
        coupilo::cli::AddLevelsCommand(app),
    };
    // Every command is listed under a French heading in --help.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        // The filter that accepts everything is needed here: without one, get_subcommands lists
        // the commands already parsed, and nothing is parsed yet.
        command->group("Commandes");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Through the tool's own writes, which a Windows console takes as text.
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(error, out, err);
        if (!out.str().empty()) {
            coupilo::cli::PrintResult(out.str());
        }
        coupilo::cli::WriteText(stderr, err.str());
        if (code == 0) {
            return coupilo::cli::FinishStandardOutput(0);  // --help, --version
        }
        // The arguments did not make a command, yet the one reached promised JSON.
        const std::vector<CLI::App*> reached = app.get_subcommands();
        if (!reached.empty() && reached.front()->get_option_no_throw("--json") != nullptr) {
            // The commands' run functions, which would read the parsed flag, are not called after
            // an error, so the raw words are searched. The search starts after the program and the
            // first word, and stops at "--", since what follows is positional: "probe a.mp3 --json
            // --bad" promises JSON, "probe -- --json" does not.
            for (int i = 2; i < argc && std::string(argv[i]) != "--"; ++i) {
                if (std::string(argv[i]) == "--json") {
                    coupilo::cli::PromiseJson();
                }
            }
        }
        // The parser's own error code is dropped here, so its different errors share one exit
        // status.
        coupilo::cli::FinishJson(CommandOutcome::BadUsage);
        return coupilo::cli::FinishStandardOutput(coupilo::cli::ExitCode(CommandOutcome::BadUsage));
    }

    // This value would stand only if no command was parsed, which require_subcommand(1, 1) rules
    // out once parse has returned.
    CommandOutcome outcome = CommandOutcome::BadUsage;
    for (const coupilo::cli::Command& command : commands) {
        if (command.parser->parsed()) {
            outcome = command.run();
        }
    }
    coupilo::cli::FinishJson(outcome);
    return coupilo::cli::FinishStandardOutput(coupilo::cli::ExitCode(outcome));
}
