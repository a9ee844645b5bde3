#include "test/support/plugin_fixture.h"

#include "host/library.h"

#include <cstdio>
#include <cstdlib>

namespace test {

std::string PluginPath()
{
#if defined(DRAVEL_PLUGIN_PATH)
    return host::PluginToDrive(DRAVEL_PLUGIN_PATH);
#else
    return host::PluginToDrive(nullptr);  // the DLL sits beside the program
#endif
}

FreshPlugin::FreshPlugin() : host_(new host::StandInHost)
{
    // A private copy: loading the same file again would share the state
    // another test left behind.
    copy_ = host::PrivateCopy(PluginPath(), "test", &error_);
    if (copy_.empty())
        return;
    loaded_ = host_->Load(copy_, &error_);
}

FreshPlugin::~FreshPlugin()
{
    host_.reset();  // unloads the library before its file goes
    if (!copy_.empty())
        host::RemoveCopy(copy_);
}

void PluginTest::SetUp()
{
    ASSERT_TRUE(plugin_.loaded()) << plugin_.error();
    ASSERT_TRUE(host().AllocateBuffers(1920, 1080, 1920));
}

}  // namespace test
