/*
 * Starts a DRDA server in the test's machine folder and checks that its port takes a TCP
 * connection while the peer object lives and none after the inner scope has destroyed it. Skips
 * where no server is available.
 */
#include "platform/testing/drda_peer.h"
#include "platform/testing/machine_folder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool Answers(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

} // namespace

class DrdaPeerTest : public vyktest::MachineFolderTest {};

TEST_F(DrdaPeerTest, StartsOnLoopbackAndStopsWithTheObject) {
    if (!vyktest::DrdaPeer::Available()) GTEST_SKIP() << "no DRDA server on this machine";
    int port = 0;
    {
        // The port is copied out because the peer is gone at the last check.
        vyktest::DrdaPeer peer(machine_.Path() / "drda");
        port = peer.Port();
        EXPECT_TRUE(Answers(port)) << peer.Log();
    }
    EXPECT_FALSE(Answers(port));
}
