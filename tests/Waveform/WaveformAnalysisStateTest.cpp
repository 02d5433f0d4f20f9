/*
 * Checks that an analysis state is a plain value: a kind plus, for two of the kinds, an optional
 * payload. States are built by named functions, and equality compares both kind and payload. The
 * accessors give nothing for a payload that belongs to another kind.
 */
#include "Waveform/WaveformAnalysisState.h"

#include <gtest/gtest.h>

using Kind = WaveformAnalysisState::Kind;

TEST(WaveformAnalysisStateTest, StatesAreEqualByCaseAndPayload) {
    struct Case {
        const char* name;
        WaveformAnalysisState left;
        WaveformAnalysisState right;
        bool equal;
    };
    // Analysing with no progress is not the same as progress 0.0, so the first report counts as a
    // change even when it is zero. Likewise a failure with a reason differs from one without.
    const Case cases[] = {
        {"no progress yet", WaveformAnalysisState::analyzing(), WaveformAnalysisState::analyzing(),
         true},
        {"first report", WaveformAnalysisState::analyzing(), WaveformAnalysisState::analyzing(0.0),
         false},
        {"same progress", WaveformAnalysisState::analyzing(0.5),
         WaveformAnalysisState::analyzing(0.5), true},
        {"other progress", WaveformAnalysisState::analyzing(0.5),
         WaveformAnalysisState::analyzing(0.85), false},
        {"same reason", WaveformAnalysisState::failed(QStringLiteral("no decoder")),
         WaveformAnalysisState::failed(QStringLiteral("no decoder")), true},
        {"reason and none", WaveformAnalysisState::failed(QStringLiteral("no decoder")),
         WaveformAnalysisState::failed(), false},
        {"made and default", WaveformAnalysisState::disabled(), WaveformAnalysisState(), true},
        {"no audio and ready", WaveformAnalysisState::noAudio(), WaveformAnalysisState::ready(),
         false},
        {"failed and disabled", WaveformAnalysisState::failed(), WaveformAnalysisState::disabled(),
         false},
    };
    for (const Case& c : cases) {
        // Compares the result of == with the expected flag, which lets one table cover equal and
        // unequal pairs.
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;
    }
}

TEST(WaveformAnalysisStateTest, OnlyTheirOwnCaseCarriesAPayload) {
    const WaveformAnalysisState analyzing = WaveformAnalysisState::analyzing(0.25);
    EXPECT_EQ(analyzing.kind(), Kind::analyzing);
    EXPECT_EQ(analyzing.progress(), 0.25);
    EXPECT_FALSE(analyzing.reason());
    const WaveformAnalysisState failed = WaveformAnalysisState::failed(QStringLiteral("x"));
    EXPECT_EQ(failed.kind(), Kind::failed);
    EXPECT_EQ(failed.reason(), QStringLiteral("x"));
    EXPECT_FALSE(failed.progress());
    // A default-constructed state is the disabled one.
    EXPECT_EQ(WaveformAnalysisState().kind(), Kind::disabled);
}
