#pragma once

// A sound device for player tests: it never plays, and records what the player asks of it.

#include "preview/StemMixPlayer.h"

#include <functional>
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
        bool refused = false;  ///< the running device stopped by itself (see `refuse`)
        /// Stops the running device by itself, as a sound server refusing the stream does, with
        /// `problem` as its reason; set while the output lives.
        std::function<void()> refuse;
    };
    explicit FakeAudioOutput(std::shared_ptr<State> shared) : state(std::move(shared))
    {
        state->refuse = [this] {
            state->running = false;
            state->refused = true;
            stoppedByItself();
        };
    }
    ~FakeAudioOutput() override { state->refuse = nullptr; }
    bool start(preview::PreviewMixer&) override
    {
        ++state->starts;
        state->refused = false;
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
    std::string problem() const override { return state->startFails || state->refused ? state->problem : std::string(); }
    std::shared_ptr<State> state;
};

}  // namespace kestrova::testing
