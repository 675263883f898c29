#pragma once

// A sound device for player tests: it never plays, and records what the player asks of it.

#include "preview/StemMixPlayer.h"

#include <memory>
#include <string>

namespace kestrova::testing {

struct FakeAudioOutput : preview::AudioOutput {
    struct State {
        bool running = false;
        bool startFails = false;
        std::string problem;  ///< what a failed start says
        double latency = 0;
        int starts = 0;
        int pauses = 0;
    };
    explicit FakeAudioOutput(std::shared_ptr<State> shared) : state(std::move(shared)) {}
    bool start(preview::PreviewMixer&) override
    {
        ++state->starts;
        if (state->startFails) return false;
        state->running = true;
        return true;
    }
    void pause() override
    {
        ++state->pauses;
        state->running = false;
    }
    bool isRunning() const override { return state->running; }
    double latency() const override { return state->latency; }
    std::string problem() const override { return state->startFails ? state->problem : std::string(); }
    std::shared_ptr<State> state;
};

}  // namespace kestrova::testing
