// Loads a fresh instance of the built plug-in library into a stand-in host:
// each test gets the library's state as it is at load.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/library.h"
#include "host/stand_in_host.h"

namespace test {

/// Path of the built plug-in (DRAVEL_PLUGIN in the environment overrides).
std::string PluginPath();

/// A host with its own private copy of the library loaded.
class FreshPlugin {
public:
    FreshPlugin();
    ~FreshPlugin();
    host::StandInHost &host() { return *host_; }
    bool loaded() const { return loaded_; }
    const std::string &error() const { return error_; }

private:
    host::PrivateCopy copy_{"test"};
    std::unique_ptr<host::StandInHost> host_;
    std::string error_;
    bool loaded_ = false;
};

/// Test fixture: a fresh plug-in in `host`, buffers of 1920 x 1080.
class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    host::StandInHost &host() { return plugin_.host(); }

private:
    FreshPlugin plugin_;
};

}  // namespace test
