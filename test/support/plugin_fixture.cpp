#include "test/support/plugin_fixture.h"

#include "host/library.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace test {

namespace {

bool CopyFile(const std::string &from, const std::string &to)
{
    FILE *in = std::fopen(from.c_str(), "rb");
    if (in == nullptr)
        return false;
    FILE *out = std::fopen(to.c_str(), "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    char buffer[1 << 16];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = ok && std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    return std::fclose(out) == 0 && ok;
}

std::string TempCopyName()
{
    static int counter = 0;
    ++counter;
#if defined(_WIN32)
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "dravel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter) + ".dll";
#else
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/dravel-test-" +
           std::to_string(getpid()) + "-" + std::to_string(counter) + ".so";
#endif
}

}  // namespace

std::string PluginPath()
{
    const char *override = std::getenv("DRAVEL_PLUGIN");
    if (override != nullptr && *override != '\0')
        return override;
#if defined(DRAVEL_PLUGIN_PATH)
    return DRAVEL_PLUGIN_PATH;
#else
    return host::PluginBesideProgram();  // the tests sit beside the DLL
#endif
}

FreshPlugin::FreshPlugin() : host_(new host::StandInHost)
{
    // A private copy: loading the same file again would share the state
    // another test left behind.
    copy_ = TempCopyName();
    if (!CopyFile(PluginPath(), copy_)) {
        error_ = "cannot copy " + PluginPath() + " to " + copy_;
        return;
    }
    loaded_ = host_->Load(copy_, &error_);
}

FreshPlugin::~FreshPlugin()
{
    host_.reset();  // unloads the library before its file goes
    if (!copy_.empty())
        std::remove(copy_.c_str());
}

void PluginTest::SetUp()
{
    ASSERT_TRUE(plugin_.loaded()) << plugin_.error();
    ASSERT_TRUE(host().AllocateBuffers(1920, 1080, 1920));
}

}  // namespace test
