// tests/fetch/address_policy_test.cc: the kind of every special address
// range, at its edges, in IPv4 and the IPv6 forms that carry IPv4. Pure
// functions; no traffic.
#include "fetch/address_policy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

namespace qilvo::fetch {
namespace {

using K = AddressKind;

TEST(AddressPolicyTest, Kinds) {
  struct Case {
    const char* address;
    AddressKind want;
  };
  const Case kCases[] = {
      // IPv4, each range with the addresses just outside it.
      {"0.0.0.0", K::kUnspecified},
      {"0.255.255.255", K::kUnspecified},
      {"1.0.0.0", K::kPublic},
      {"9.255.255.255", K::kPublic},
      {"10.0.0.0", K::kPrivate},
      {"10.255.255.255", K::kPrivate},
      {"11.0.0.0", K::kPublic},
      {"100.63.255.255", K::kPublic},
      {"100.64.0.0", K::kShared},
      {"100.127.255.255", K::kShared},
      {"100.128.0.0", K::kPublic},
      {"126.255.255.255", K::kPublic},
      {"127.0.0.1", K::kLoopback},
      {"127.255.255.254", K::kLoopback},
      {"128.0.0.0", K::kPublic},
      {"169.253.255.255", K::kPublic},
      {"169.254.169.254", K::kLinkLocal},  // a cloud's metadata service
      {"169.255.0.0", K::kPublic},
      {"172.15.255.255", K::kPublic},
      {"172.16.0.0", K::kPrivate},
      {"172.31.255.255", K::kPrivate},
      {"172.32.0.0", K::kPublic},
      {"192.0.0.8", K::kReserved},
      {"192.0.2.1", K::kReserved},
      {"192.0.3.1", K::kPublic},
      {"192.167.255.255", K::kPublic},
      {"192.168.0.1", K::kPrivate},
      {"192.168.255.255", K::kPrivate},
      {"192.169.0.0", K::kPublic},
      {"198.17.255.255", K::kPublic},
      {"198.18.0.0", K::kReserved},
      {"198.19.255.255", K::kReserved},
      {"198.20.0.0", K::kPublic},
      {"198.51.100.7", K::kReserved},
      {"203.0.113.7", K::kReserved},
      {"223.255.255.255", K::kPublic},
      {"224.0.0.1", K::kMulticast},
      {"239.255.255.255", K::kMulticast},
      {"240.0.0.1", K::kReserved},
      {"255.255.255.255", K::kReserved},
      {"8.8.8.8", K::kPublic},

      // IPv6.
      {"::", K::kUnspecified},
      {"::1", K::kLoopback},
      {"::2", K::kReserved},  // IPv4-compatible, deprecated
      {"fe80::1", K::kLinkLocal},
      {"febf:ffff::1", K::kLinkLocal},
      {"fec0::1", K::kPrivate},
      {"fc00::1", K::kUniqueLocal},
      {"fdff:ffff::1", K::kUniqueLocal},
      {"fbff:ffff::1", K::kPublic},
      {"fe00::1", K::kPublic},
      {"ff02::1", K::kMulticast},
      {"2001:db8::1", K::kReserved},
      {"2001::1", K::kReserved},  // Teredo
      {"2001:200::1", K::kPublic},
      {"2001:4860:4860::8888", K::kPublic},
      {"100::1", K::kReserved},
      {"100:0:0:1::1", K::kPublic},
      {"3fff::1", K::kReserved},
      {"2606:4700::1111", K::kPublic},

      // IPv6 carrying IPv4: the kind of what it carries.
      {"::ffff:127.0.0.1", K::kLoopback},
      {"::ffff:10.1.2.3", K::kPrivate},
      {"::ffff:169.254.169.254", K::kLinkLocal},
      {"::ffff:100.64.0.1", K::kShared},
      {"::ffff:0.0.0.0", K::kUnspecified},
      {"::ffff:224.0.0.1", K::kMulticast},
      {"::ffff:8.8.8.8", K::kPublic},
      {"::ffff:7f00:1", K::kLoopback},
      {"64:ff9b::127.0.0.1", K::kLoopback},
      {"64:ff9b::192.168.1.1", K::kPrivate},
      {"64:ff9b::8.8.8.8", K::kPublic},
      {"64:ff9b:1::1", K::kPrivate},
      {"2002:7f00:1::1", K::kLoopback},  // 6to4 of 127.0.0.1
      {"2002:c0a8:101::1", K::kPrivate},  // 6to4 of 192.168.1.1
      {"2002:808:808::1", K::kPublic},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.address);
    const std::optional<AddressKind> kind = ClassifyAddress(c.address);
    // The ASSERT ends this case before *kind is read from an empty optional.
    ASSERT_TRUE(kind.has_value());
    // The streamed name shows the kind that was returned, which makes a failure readable.
    EXPECT_EQ(*kind, c.want) << AddressKindName(*kind);
    // Without allow_private, only kPublic passes. Every other kind is refused, including reserved,
    // multicast and unspecified.
    EXPECT_EQ(AddressAllowed(*kind, false), c.want == K::kPublic);
    // With allow_private, every kind in the table passes, not only the private ranges.
    EXPECT_TRUE(AddressAllowed(*kind, true));
  }
}

TEST(AddressPolicyTest, NotAddresses) {
  // Each of these is refused as text: a port, brackets, a zone suffix, the short three-part dotted
  // form, an octet over 255, and a mapped tail with five parts.
  for (const char* text : {"", "localhost", "127.0.0.1:80", "[::1]", "fe80::1%eth0", "1.2.3", "256.0.0.1",
                           "::ffff:1.2.3.4.5"}) {
    EXPECT_FALSE(ClassifyAddress(text).has_value()) << text;
  }
}

// What the fetch sees at connect time: socket addresses, and anything that
// is neither IPv4 nor IPv6, or too short, is refused.
TEST(AddressPolicyTest, SocketAddresses) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  ASSERT_EQ(inet_pton(AF_INET, "192.168.1.1", &in.sin_addr), 1);
  EXPECT_EQ(ClassifyAddress(reinterpret_cast<const sockaddr*>(&in), sizeof in), K::kPrivate);
  // A length one byte short of sockaddr_in is not read as IPv4. It is classified kReserved
  // instead.
  EXPECT_EQ(ClassifyAddress(reinterpret_cast<const sockaddr*>(&in), sizeof in - 1), K::kReserved);

  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  ASSERT_EQ(inet_pton(AF_INET6, "::ffff:127.0.0.1", &in6.sin6_addr), 1);
  // A mapped IPv6 socket address is judged by the IPv4 it carries, just as its text form is.
  EXPECT_EQ(ClassifyAddress(reinterpret_cast<const sockaddr*>(&in6), sizeof in6), K::kLoopback);
  ASSERT_EQ(inet_pton(AF_INET6, "2606:4700::1111", &in6.sin6_addr), 1);
  EXPECT_EQ(ClassifyAddress(reinterpret_cast<const sockaddr*>(&in6), sizeof in6), K::kPublic);

  sockaddr other{};
  other.sa_family = AF_UNIX;
  // Any family other than AF_INET or AF_INET6, and a null pointer with zero length, come back as
  // kReserved. AddressAllowed refuses kReserved unless allow_private is set.
  EXPECT_EQ(ClassifyAddress(&other, sizeof other), K::kReserved);
  EXPECT_EQ(ClassifyAddress(nullptr, 0), K::kReserved);
}

}  // namespace
}  // namespace qilvo::fetch
