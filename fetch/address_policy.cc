// fetch/address_policy.cc: the kinds of addresses, from IANA's IPv4 and IPv6
// special-purpose registries, as two tables of prefixes.
#include "fetch/address_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace qilvo::fetch {
namespace {

using Ipv4 = std::array<std::uint8_t, 4>;
using Ipv6 = std::array<std::uint8_t, 16>;

struct Ipv4Range {
  Ipv4 prefix;
  int bits;
  AddressKind kind;
};

// First match wins; none of these overlap.
constexpr Ipv4Range kIpv4Ranges[] = {
    {{0, 0, 0, 0}, 8, AddressKind::kUnspecified},     // "this network"
    {{10, 0, 0, 0}, 8, AddressKind::kPrivate},
    {{100, 64, 0, 0}, 10, AddressKind::kShared},
    {{127, 0, 0, 0}, 8, AddressKind::kLoopback},
    {{169, 254, 0, 0}, 16, AddressKind::kLinkLocal},
    {{172, 16, 0, 0}, 12, AddressKind::kPrivate},
    {{192, 0, 0, 0}, 24, AddressKind::kReserved},     // IETF protocol assignments
    {{192, 0, 2, 0}, 24, AddressKind::kReserved},     // documentation (TEST-NET-1)
    {{192, 168, 0, 0}, 16, AddressKind::kPrivate},
    {{198, 18, 0, 0}, 15, AddressKind::kReserved},    // benchmarking
    {{198, 51, 100, 0}, 24, AddressKind::kReserved},  // documentation (TEST-NET-2)
    {{203, 0, 113, 0}, 24, AddressKind::kReserved},   // documentation (TEST-NET-3)
    {{224, 0, 0, 0}, 4, AddressKind::kMulticast},
    {{240, 0, 0, 0}, 4, AddressKind::kReserved},      // future use, and 255.255.255.255
};

// An IPv6 range either has a kind of its own or carries an IPv4 address at
// byte `ipv4_at`, whose kind it takes.
struct Ipv6Range {
  Ipv6 prefix;
  int bits;
  AddressKind kind;
  int ipv4_at = -1;
};

// First match wins, so the single addresses :: and ::1 come before ::/96.
constexpr Ipv6Range kIpv6Ranges[] = {
    {{}, 128, AddressKind::kUnspecified},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, AddressKind::kLoopback},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96, AddressKind::kPublic, 12},  // IPv4-mapped
    {{}, 96, AddressKind::kReserved},  // IPv4-compatible, long deprecated
    {{0, 0x64, 0xff, 0x9b}, 96, AddressKind::kPublic, 12},                      // NAT64
    {{0, 0x64, 0xff, 0x9b, 0, 1}, 48, AddressKind::kPrivate},                   // local NAT64
    {{0x01, 0x00}, 64, AddressKind::kReserved},                                 // discard-only
    {{0x20, 0x01, 0x0d, 0xb8}, 32, AddressKind::kReserved},                     // documentation
    {{0x20, 0x01}, 23, AddressKind::kReserved},                                 // IETF, Teredo
    {{0x20, 0x02}, 16, AddressKind::kPublic, 2},                                // 6to4
    {{0x3f, 0xff}, 20, AddressKind::kReserved},                                 // documentation
    {{0xfc}, 7, AddressKind::kUniqueLocal},
    {{0xfe, 0x80}, 10, AddressKind::kLinkLocal},
    {{0xfe, 0xc0}, 10, AddressKind::kPrivate},  // site-local, deprecated
    {{0xff}, 8, AddressKind::kMulticast},
};

// Whether the first `bits` bits of `address` are those of `prefix`.
template <std::size_t N>
bool HasPrefix(const std::array<std::uint8_t, N>& address, const std::array<std::uint8_t, N>& prefix, int bits) {
  for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
    const unsigned mask = bits >= 8 ? 0xffu : (0xffu << (8 - bits)) & 0xffu;
    if ((address[i] & mask) != (prefix[i] & mask)) return false;
  }
  return true;
}

AddressKind Classify(const Ipv4& a) {
  for (const Ipv4Range& r : kIpv4Ranges) {
    if (HasPrefix(a, r.prefix, r.bits)) return r.kind;
  }
  return AddressKind::kPublic;
}

AddressKind Classify(const Ipv6& a) {
  for (const Ipv6Range& r : kIpv6Ranges) {
    if (!HasPrefix(a, r.prefix, r.bits)) continue;
    if (r.ipv4_at < 0) return r.kind;
    Ipv4 carried;
    std::memcpy(carried.data(), a.data() + r.ipv4_at, carried.size());
    return Classify(carried);
  }
  return AddressKind::kPublic;
}

}  // namespace

std::string_view AddressKindName(AddressKind kind) {
  switch (kind) {
    case AddressKind::kPublic: return "public";
    case AddressKind::kUnspecified: return "unspecified";
    case AddressKind::kLoopback: return "loopback";
    case AddressKind::kPrivate: return "private";
    case AddressKind::kShared: return "shared (carrier-grade NAT)";
    case AddressKind::kLinkLocal: return "link-local";
    case AddressKind::kUniqueLocal: return "unique-local";
    case AddressKind::kMulticast: return "multicast";
    case AddressKind::kReserved: return "reserved";
  }
  return "reserved";
}

AddressKind ClassifyAddress(const sockaddr* address, std::size_t length) {
  if (address == nullptr || length < sizeof(sa_family_t)) return AddressKind::kReserved;
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    Ipv4 a;
    std::memcpy(a.data(), &in.sin_addr, a.size());
    return Classify(a);
  }
  if (address->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    Ipv6 a;
    std::memcpy(a.data(), &in6.sin6_addr, a.size());
    return Classify(a);
  }
  return AddressKind::kReserved;
}

std::optional<AddressKind> ClassifyAddress(std::string_view text) {
  const std::string s(text);  // inet_pton wants a terminated string
  Ipv4 a4;
  if (inet_pton(AF_INET, s.c_str(), a4.data()) == 1) return Classify(a4);
  Ipv6 a6;
  if (inet_pton(AF_INET6, s.c_str(), a6.data()) == 1) return Classify(a6);
  return std::nullopt;
}

}  // namespace qilvo::fetch
