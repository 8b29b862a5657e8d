// A build without libmpg123 (COUPILO_WITH_MPG123=OFF) has no decoder: every
// range fails to decode, and mp3coupilo-cli refuses the commands that would ask.
#include "cuts/level_envelope.h"

namespace coupilo::cuts {

EnvelopeReport DecodeLevelEnvelope(app::File&, std::uint64_t, std::uint64_t, const LevelSink&,
                                   const DecodeProgress&) {
    EnvelopeReport report;
    report.outcome = DecodeOutcome::Failed;
    report.reason = "no decoder in this build";
    return report;
}

EnvelopeReport DecodeLevelEnvelopeInStretches(const std::filesystem::path&, std::uint64_t,
                                              std::uint64_t, const LevelSink& sink,
                                              const DecodeProgress& progress, const StretchOptions&) {
    app::File none;
    return DecodeLevelEnvelope(none, 0, 0, sink, progress);
}

}  // namespace coupilo::cuts
