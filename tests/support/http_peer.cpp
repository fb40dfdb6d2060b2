#include "support/http_peer.h"

#include <fstream>

#include "support/process.h"

namespace twtest {

HttpPeer::HttpPeer() : Peer("http.server") {}

void HttpPeer::AddFile(const std::string& name, const std::string& content) const
{
    std::ofstream out(dir().File("www/" + name), std::ios::binary);
    out << content;
}

bool HttpPeer::Prepare(int port, Launch& launch)
{
    if (!HaveProgram("/usr/bin/python3")) {
        SetWhy("/usr/bin/python3 is not installed");
        return false;
    }
    RunProcess({"mkdir", "-p", dir().File("www")});
    launch.argv = {"/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1",
                   "--directory", dir().File("www")};
    return true;
}

}  // namespace twtest
