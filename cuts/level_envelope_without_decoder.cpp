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

}  // namespace coupilo::cuts
