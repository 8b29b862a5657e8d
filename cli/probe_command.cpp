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
    const ProbeFacts facts = GatherProbeFacts(options.source);
    if (options.json) {
        PrintResult(ProbeJson(facts) + "\n");
    } else if (facts.described) {
        PrintResult(ProbeLines(facts));
    }
    if (!facts.described) {
        if (!options.json) {
            PrintError(facts.error);
        }
        return CommandOutcome::Refused;
    }
    // Described, but split would refuse it: the report is given, and the
    // refusal is the exit status (and, in text, on stderr).
    if (!facts.source.accepted) {
        if (!options.json) {
            PrintError(facts.source.message.text);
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
