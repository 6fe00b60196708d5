#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "Exchange.h"
#include "api/transport/TransportRedirect.h"
#include "support/Gate.h"
#include "support/LoopbackServer.h"

namespace corvane::test {
namespace {

using platform::redirectedRequest;
using platform::URLSession;

const std::string startURL = "https://api.example.com/v1/events?a=1";

URLRequest post(std::string url = startURL) {
  return {.url = std::move(url),
          .method = "POST",
          .headers = {{"Content-Type", "application/json"},
                      {"X-Api-Key", "cv_live_1"},
                      {"Accept", "application/json"},
                      {"Idempotency-Key", "k"}},
          .body = "{}"};
}

HTTPResponse redirect(int status, std::string location) {
  return {.statusCode = status, .headers = {{"location", std::move(location)}}};
}

URLRequest get(std::string url = startURL) {
  URLRequest request = post(std::move(url));
  request.method = "GET";
  request.body.reset();
  return request;
}

std::string target(const std::string& location, const std::string& from = startURL) {
  const auto next = redirectedRequest(get(from), redirect(307, location));
  return next ? next->url : "refused";
}

bool carries(const URLRequest& request, const std::string& name) {
  return std::ranges::any_of(request.headers, [&](const auto& header) { return header.first == name; });
}

TEST(TransportRedirect, APostFollows307And308OnlyAndAGetAllFive) {
  for (const int status : {200, 300, 301, 302, 303, 304, 305, 306, 307, 308, 404}) {
    const bool keepsMethod = status == 307 || status == 308;
    const bool isRedirect = keepsMethod || status == 301 || status == 302 || status == 303;
    EXPECT_EQ(redirectedRequest(get(), redirect(status, "/x")).has_value(), isRedirect) << status;
    const auto next = redirectedRequest(post(), redirect(status, "/x"));
    ASSERT_EQ(next.has_value(), keepsMethod) << status;
    if (!next) continue;
    EXPECT_EQ(next->method, "POST");
    EXPECT_EQ(next->body, "{}");
    EXPECT_EQ(next->headers, post().headers);
  }
}

TEST(TransportRedirect, ResolvesTheLocationAgainstTheRequest) {
  EXPECT_EQ(target("https://other.example/y"), "https://other.example/y");
  EXPECT_EQ(target("/y?b=2"), "https://api.example.com/y?b=2");
  EXPECT_EQ(target("y"), "https://api.example.com/v1/y");
  EXPECT_EQ(target("../y"), "https://api.example.com/y");
  EXPECT_EQ(target("//other.example/y"), "https://other.example/y");
  EXPECT_EQ(target("?b=2"), "https://api.example.com/v1/events?b=2");
  EXPECT_EQ(target("https://user:password@other.example/y"), "https://other.example/y");
  EXPECT_EQ(target("/a b"), "https://api.example.com/a%20b");
}

TEST(TransportRedirect, RefusesOtherSchemesDowngradesAndInvalidLocations) {
  for (const char* location :
       {"http://api.example.com/y", "HTTP://api.example.com/y", "ftp://api.example.com/y",
        "file:///etc/passwd", "myapp://open", "javascript:alert(1)", "", "https://exa mple.com:999999/"}) {
    EXPECT_EQ(target(location), "refused") << location;
  }
  EXPECT_EQ(target("https://api.example.com/y", "http://api.example.com/"), "https://api.example.com/y");
  EXPECT_FALSE(redirectedRequest(get(), {.statusCode = 302}));
}

TEST(TransportRedirect, KeepsAPostAndTheSecretsOfAGetWithinTheOrigin) {
  for (const char* same : {"/y", "https://api.example.com:443/y", "https://API.example.com/y"}) {
    EXPECT_TRUE(redirectedRequest(post(), redirect(307, same))) << same;
    const auto next = redirectedRequest(get(), redirect(307, same));
    EXPECT_TRUE(carries(*next, "X-Api-Key") && carries(*next, "Idempotency-Key")) << same;
  }
  for (const char* elsewhere :
       {"https://other.example/y", "https://api.example.com:8443/y", "https://api.example.com.evil.example/",
        "https://api.example.com@evil.example/"}) {
    EXPECT_FALSE(redirectedRequest(post(), redirect(307, elsewhere))) << elsewhere;
    const auto next = redirectedRequest(get(), redirect(307, elsewhere));
    EXPECT_FALSE(carries(*next, "X-Api-Key") || carries(*next, "Idempotency-Key")) << elsewhere;
    EXPECT_TRUE(carries(*next, "Content-Type") && carries(*next, "Accept")) << elsewhere;
  }
  const std::string plain = "http://api.example.com/";
  EXPECT_FALSE(redirectedRequest(post(plain), redirect(307, "https://api.example.com/")));
  EXPECT_FALSE(
      carries(*redirectedRequest(get(plain), redirect(307, "https://api.example.com/")), "X-Api-Key"));
}

TEST(URLSession, SendsAPostAgainWithinItsOriginOnly) {
  LoopbackServer other(LoopbackResponse::of(200));
  LoopbackServer home([&](const LoopbackRequest& request) {
    if (request.target == "/start") return LoopbackResponse::redirect(307, "/next");
    return LoopbackResponse::redirect(request.target == "/next" ? 308 : 303, other.url("/away"));
  });
  const URLSession session(within(30));
  EXPECT_EQ(response(run(session, post(home.url("/start")))).statusCode, 308);
  EXPECT_EQ(response(run(session, post(home.url("/event")))).statusCode, 303);
  const auto seen = home.requests();
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(seen[1].header("X-Api-Key"), "cv_live_1");
  EXPECT_EQ(seen[1].body, "{}");
  EXPECT_TRUE(other.requests().empty());
}

TEST(URLSession, SendsNoSecretsToAnotherOriginNorAfterARedirectBack) {
  std::string elsewhere;
  LoopbackServer home([&](const LoopbackRequest& request) {
    return request.target == "/start" ? LoopbackResponse::redirect(303, elsewhere)
                                      : LoopbackResponse::of(200, "arrived");
  });
  LoopbackServer other(
      [&](const LoopbackRequest&) { return LoopbackResponse::redirect(302, home.url("/back")); });
  elsewhere = other.url("/away");
  const auto result = response(run(URLSession(within(30)), get(home.url("/start"))));
  EXPECT_EQ(result.body, "arrived");
  EXPECT_FALSE(result.headers.contains("location"));
  EXPECT_TRUE(home.requests().at(0).has("X-Api-Key"));
  EXPECT_FALSE(other.requests().at(0).has("X-Api-Key"));
  EXPECT_FALSE(other.requests().at(0).has("Idempotency-Key"));
  EXPECT_FALSE(home.requests().at(1).has("X-Api-Key"));
}

TEST(URLSession, FollowsTenRedirectsAndFailsAtTheEleventh) {
  LoopbackServer server([](const LoopbackRequest& request) {
    const int left = std::stoi(request.target.substr(1));
    return left == 0 ? LoopbackResponse::of(200, "end")
                     : LoopbackResponse::redirect(302, "/" + std::to_string(left - 1));
  });
  const URLSession session(within(30));
  EXPECT_EQ(response(run(session, {.url = server.url("/10")})).body, "end");
  EXPECT_EQ(failure(run(session, {.url = server.url("/11")})), "Maximum (10) redirects followed");
}

TEST(URLSession, ReturnsARefusedRedirectAsTheResponse) {
  LoopbackServer server(LoopbackResponse::redirect(302, "myapp://open"));
  const auto result = response(run(URLSession(within(30)), {.url = server.url()}));
  EXPECT_EQ(result.statusCode, 302);
  EXPECT_EQ(result.body, "moved");
  EXPECT_EQ(result.headers.at("location"), "myapp://open");
}

TEST(URLSession, OneTimeoutCoversARequestAndItsRedirect) {
  LoopbackServer silent(LoopbackResponse::silence());
  Gate gate;
  gate.close();
  LoopbackServer server([&](const LoopbackRequest&) {
    gate.pass();
    return LoopbackResponse::redirect(302, silent.url());
  });
  // A second time-out for the redirect would end at 1.8 s at least, after the exchange that ends at 1.5 s.
  Exchange later = begin(URLSession(within(1.5)), {.url = silent.url()});
  Exchange redirected = begin(URLSession(within(1)), {.url = server.url()});
  EXPECT_NE(failure(run(URLSession(within(0.8)), {.url = silent.url()})), "");
  gate.open();
  EXPECT_NE(failure(later.result()), "");
  EXPECT_TRUE(redirected.hasEnded());
  EXPECT_NE(failure(redirected.result()), "");
}

}  // namespace
}  // namespace corvane::test
