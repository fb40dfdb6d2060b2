// A test of the console tool against one server, a row per protocol: the
// server started and the site prepared, runs with the site's login options.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "remote_site.h"
#include "support/peer.h"
#include "support/process.h"
#include "tool_runs.h"

namespace prtgcltest {

inline std::string ProtocolName(const ::testing::TestParamInfo<SiteProtocol>& info)
{
    return info.param.name;
}

class SiteRun : public ::testing::TestWithParam<SiteProtocol> {
protected:
    SiteRun() : site(GetParam()) {}
    void SetUp() override
    {
        TW_START_PEER_OR_SKIP(site.peer());
        std::string why;
        if (!site.Prepare(why))
            TW_SKIP_WITHOUT_PEER(why);
    }
    // A run with the site's login options first.
    twtest::ProcessResult Run(const std::vector<std::string>& words)
    {
        std::vector<std::string> all = site.Login();
        all.insert(all.end(), words.begin(), words.end());
        return RunDetached(all, std::string(), site.Env());
    }
    std::string Site() const { return site.SessionName(); }

    RemoteSite site;
};

}  // namespace prtgcltest
