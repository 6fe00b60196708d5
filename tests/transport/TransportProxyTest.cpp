#include <gtest/gtest.h>

#include "Exchange.h"
#include "api/transport/TransportProxy.h"
#include "support/LoopbackServer.h"

namespace corvane::test {
namespace {

using platform::URLSession;
using platform::URLSessionConfiguration;

URLSessionConfiguration through(std::string proxy) {
  URLSessionConfiguration configuration = within(30);
  configuration.proxy = std::move(proxy);
  return configuration;
}

TEST(TransportProxy, IsTheConfiguredOneAndNeverThatOfTheEnvironment) {
  ASSERT_STREQ(std::getenv("http_proxy"), "http://127.0.0.1:1");
  LoopbackServer server(LoopbackResponse::of(200, "direct"));
  LoopbackServer proxy(LoopbackResponse::of(200, "by proxy"));
  const std::string url = server.url("/a?b=c", "anything.loopback.test");
  EXPECT_EQ(response(run(URLSession(within(30)), {.url = url})).body, "direct");
  EXPECT_EQ(response(run(URLSession(through(proxy.url())), {.url = url})).body, "by proxy");
  EXPECT_EQ(proxy.requests().at(0).target, url);
  // To a server over TLS it is a tunnel, which this proxy opens to nowhere.
  EXPECT_NE(failure(run(URLSession(through(proxy.url())), {.url = "https://backend.test/a"})), "");
  EXPECT_EQ(proxy.requests().at(1).method + " " + proxy.requests().at(1).target, "CONNECT backend.test:443");
}

TEST(TransportProxy, IsNotUsedForLoopback) {
  LoopbackServer server(LoopbackResponse::of(200, "direct"));
  LoopbackServer proxy(LoopbackResponse::of(200, "by proxy"));
  const URLSession session(through(proxy.url()));
  for (const char* host :
       {"127.0.0.1", "2130706433", "localhost", "127.1.2.3", "LocalHost.", "shop.localhost", "[::1]"}) {
    run(session, {.url = server.url("/", host)});  // the server listens at the first three
    EXPECT_EQ(proxy.requestCount(), 0U) << host;
  }
  EXPECT_GE(server.requestCount(), 3U);
}

TEST(TransportProxy, IsAFailureWithATextWhenItIsMalformed) {
  for (const char* scheme : {"http", "https", "socks4", "socks4a", "socks5", "SOCKS5H"})
    EXPECT_TRUE(platform::isProxyURL(std::string(scheme) + "://user:secret@proxy.example:3128")) << scheme;
  LoopbackServer server(LoopbackResponse::of(200));
  for (const char* proxy : {"proxy.example:3128", "ftp://proxy.example", "http://", "http://a b/", " ",
                            "http://user:secret@proxy.example:port"}) {
    EXPECT_EQ(failure(run(URLSession(through(proxy)), {.url = server.url()})),
              "the proxy is not a URL of the scheme http, https, socks4(a) or socks5(h)")
        << proxy;
  }
  EXPECT_EQ(server.connectionsAccepted(), 0U);
}

}  // namespace
}  // namespace corvane::test
