#pragma once

#include "shell/views/AppShell.h"
#include "model/ModelHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace kestrova::testing {

/// A window test over the real model and an app shell on it, with the settings written on the
/// app's queue. `launch` starts the app again: a fresh model reads what the last one wrote, as
/// the next start of the app does; `launched` is where a test adds what every start needs.
class ShellTest : public ::testing::Test {
protected:
    explicit ShellTest(const char* name) : harness{name} {}

    void SetUp() override
    {
        harness.queueSaves(true);
        launch();
    }
    void TearDown() override
    {
        shell.reset();
        harness.stop();
    }
    void launch()
    {
        shell.reset();
        harness.start();
        shell = std::make_unique<AppShell>(harness.model(), harness.settings(), harness.root() / "support");
        launched();
    }
    virtual void launched() {}

    ModelHarness harness;
    std::unique_ptr<AppShell> shell;
};

}  // namespace kestrova::testing
