// fetch/address_policy.h: which addresses a fetch may connect to.
//
// A link given to Qilvo must not reach the machine it runs on or the network
// behind it: a server that fetches links for anyone would otherwise read its
// own admin pages, a cloud's metadata service (169.254.169.254) or a printer
// down the hall. So every address is put in a kind, and only public ones
// are connected to unless the caller allows private ones too (a test's
// fixture on 127.0.0.1, a user's own intranet).
//
// The kinds follow IANA's special-purpose registries. IPv6 forms that carry
// an IPv4 address (IPv4-mapped ::ffff:a.b.c.d, NAT64 64:ff9b::a.b.c.d, 6to4
// 2002:aabb:ccdd::) take the kind of the address they carry. Pure functions;
// no state, any thread.
#ifndef QILVO_FETCH_ADDRESS_POLICY_H_
#define QILVO_FETCH_ADDRESS_POLICY_H_

#include <sys/socket.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace qilvo::fetch {

enum class AddressKind {
  kPublic,       // anything not below: reachable from the Internet
  kUnspecified,  // 0.0.0.0/8, ::  (connecting to it reaches this machine)
  kLoopback,     // 127.0.0.0/8, ::1
  kPrivate,      // 10/8, 172.16/12, 192.168/16, fec0::/10, 64:ff9b:1::/48
  kShared,       // 100.64/10, carrier-grade NAT
  kLinkLocal,    // 169.254/16, fe80::/10
  kUniqueLocal,  // fc00::/7
  kMulticast,    // 224/4, ff00::/8
  kReserved,     // documentation, benchmarking, future use, broadcast, IETF
                 // protocol assignments (Teredo among them), IPv4-compatible
                 // IPv6; also a socket address that is neither IPv4 nor IPv6
};

// "public", "unspecified", "loopback", "private", "shared (carrier-grade NAT)",
// "link-local", "unique-local", "multicast", "reserved": for messages.
std::string_view AddressKindName(AddressKind kind);

// The kind of an IPv4 or IPv6 socket address (sockaddr_in, sockaddr_in6);
// kReserved for any other family or a length too short for its family.
AddressKind ClassifyAddress(const sockaddr* address, std::size_t length);

// The kind of a numeric address, "192.168.1.1" or "fe80::1" (no brackets,
// port or zone); nullopt when `text` is not one.
std::optional<AddressKind> ClassifyAddress(std::string_view text);

// Whether a fetch may connect to an address of this kind: public ones
// always, every other kind only with `allow_private`.
inline bool AddressAllowed(AddressKind kind, bool allow_private) {
  return kind == AddressKind::kPublic || allow_private;
}

}  // namespace qilvo::fetch

#endif  // QILVO_FETCH_ADDRESS_POLICY_H_
