// probe: the analysis of one source, as text or one JSON line.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/probe_report.h"
#include "cli/process.h"

namespace coupilo::cli {

namespace {

struct ProbeOptions {
    std::string source;
    bool json = false;
};

CommandOutcome Probe(const ProbeOptions& options) {
    if (options.json) {
        PromiseJson();
    }
    const ProbeFacts facts = GatherProbeFacts(options.source);
    // A refusal names the source, in the text and in the JSON report.
    if (!facts.described) {
        NoteFile(options.source);
        NoteMessage(facts.error);
        if (options.json) {
            PrintJsonDocument(ProbeJson(facts) + "\n");
        } else {
            PrintRefusalAbout(facts.error, options.source);
        }
        return CommandOutcome::Refused;
    }
    if (options.json) {
        PrintJsonDocument(ProbeJson(facts) + "\n");
    } else {
        PrintResult(ProbeLines(facts));
    }
    // Described, but split would refuse it: the report is given, and the
    // refusal is the exit status (and, in text, on stderr).
    if (!facts.source.accepted) {
        if (!options.json) {
            PrintRefusalAbout(facts.source.message.text, options.source);
        }
        return CommandOutcome::Refused;
    }
    return CommandOutcome::Completed;
}

}  // namespace

Command AddProbeCommand(CLI::App& tool) {
    auto probe = std::make_shared<ProbeOptions>();
    CLI::App* command =
        tool.add_subcommand("probe", "Analyse un fichier source : débit, indice de débit, première trame");
    command->add_option("SOURCE", probe->source, "Le fichier MP3 à analyser")
        ->type_name("FICHIER")
        ->required();
    command->add_flag("--json", probe->json, "Une ligne JSON au lieu du texte");
    command->footer("Exemples :\n"
                    "  mp3coupilo-cli probe concert.mp3\n"
                    "  mp3coupilo-cli probe concert.mp3 --json | jq .duration_s\n");
    return Command{command, [probe] { return Probe(*probe); }};
}

}  // namespace coupilo::cli
