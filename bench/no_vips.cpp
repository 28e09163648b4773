// Built in place of vips_peer.cpp when libvips is not installed.
#include "peers.h"

namespace vemo_bench {

bool HaveVips() { return false; }
std::unique_ptr<Peer> MakeVipsPeer(const std::string&) { return nullptr; }

}  // namespace vemo_bench
